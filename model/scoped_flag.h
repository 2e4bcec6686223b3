// A flag set for a scope and put back as it was on every way out: the
// re-entry guards of the dialogs' change handlers.
#pragma once

namespace kp {

class TScopedFlag {
 public:
  explicit TScopedFlag(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~TScopedFlag() { flag_ = previous_; }
  TScopedFlag(const TScopedFlag&) = delete;
  TScopedFlag& operator=(const TScopedFlag&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

}  // namespace kp
