// Making the undo record of a command. The record's allocations may fail:
// the command then tells the user that memory ran short for its undo
// ("UndoMemoryWarning") and is refused before it changes anything.
#pragma once

#include <new>
#include <type_traits>

#include "document/command_report.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

// Runs make (which builds the record and may throw std::bad_alloc); false,
// after the warning, when it ran out of memory. A make that answers a bool
// (a record it declined to make) gives its answer otherwise.
template <class Make>
bool MakeUndoOrWarn(Make&& make) {
  bool made = true;
  if (TryAllocate([&] {
        if constexpr (std::is_same_v<decltype(make()), bool>)
          made = make();
        else
          make();
      }))
    return made;
  LeaveMessage(Text(TextId::UndoMemoryWarning));
  return false;
}

}  // namespace kp
