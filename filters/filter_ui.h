// What the filter commands need of the filter dialogs and the tool window.
//
// The dialogs live above the engine; the application installs its
// implementation (InstallFilterUi), tests a fake. The default has no
// dialogs: a filter that needs its parameters from one ends with false.
#pragma once

#include <any>
#include <cstdint>
#include <span>
#include <type_traits>

#include "events/filter_kinds.h"
#include "filters/params.h"

namespace kp {

class CFlt4Core;

// The parameter record of one filter command, of the type its registration
// names (filters/filter_commands.cpp), lent to the dialog that fills it:
// the dialog takes it as its own record type, and a record of another type
// is not handed over.
class TFilterParams {
 public:
  template <class Record>
  explicit TFilterParams(Record& record) : record_(&record) {
    if constexpr (std::is_trivially_copyable_v<Record> && Record::kSize > 0 && sizeof(Record) == Record::kSize)
      plain_ = std::span<uint8_t>(reinterpret_cast<uint8_t*>(&record), sizeof record);
  }
  // The record, when it is of this type; null for another.
  template <class Record>
  Record* As() const {
    Record* const* held = std::any_cast<Record*>(&record_);
    return held ? *held : nullptr;
  }
  // The record's bytes when it is laid out as its stored bytes (the plain
  // records); empty for the others.
  std::span<uint8_t> PlainBytes() const { return plain_; }

 private:
  std::any record_;
  std::span<uint8_t> plain_;
};

class IFilterUi {
 public:
  virtual ~IFilterUi() = default;
  // The parameters of the filter of this kind into params, the record of
  // the kind's type (holding its defaults): with repeat the dialog's last
  // confirmed values, without showing anything; else its dialog, which may
  // preview on the canvas through the run object. False: cancelled, no
  // dialog, or a dialog of another record type.
  virtual bool ObtainParams(FilterKind kind, CFlt4Core& run, bool repeat, TFilterParams& params) {
    return false;
  }
  // The tool window's first and second colours, 0xAARRGGBB with alpha 255.
  virtual void ToolColors(uint32_t& primary, uint32_t& secondary) {
    primary = 0xFF000000u;
    secondary = 0xFFFFFFFFu;
  }
};

// The installed implementation, never null (the default without one).
IFilterUi& FilterUi();
// Installs one (nullptr: the default again) and returns the previous one.
IFilterUi* InstallFilterUi(IFilterUi* ui);

}  // namespace kp
