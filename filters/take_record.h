// A routine's first step: the context check, the size and the range of its
// record, in that order; nothing is touched unless all three pass.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "filters/params.h"

namespace kp {

template <class Record>
bool TakeRecord(const SFltContext& c, const void* params, int32_t size, Record& r) {
  return CheckFltContext(c) && ReadParams(params, size, r) && r.Valid();
}

}  // namespace kp
