// Feeds arbitrary bytes to the reader of one preset format (by its
// extension), replacing and appending, into sets that already
// hold items. Any crash, hang, leak or undefined behaviour is a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/brush_set_file.h"
#include "files/nib_set_file.h"
#include "files/tone_set_file.h"
#include "fuzz/fuzz_targets.h"
#include "paint/gradset.h"
#include "paint/nibset.h"
#include "paint/penmethod.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/host.h"

namespace {

// Quiet messages that answer every question with Yes (so the CMYK path of
// the swatch reader runs).
class QuietMessages final : public kp::IMessageSink {
 public:
  void ShowWarning(std::string_view) override {}
  void ShowInformation(std::string_view) override {}
  int AskConfirm(std::string_view, int) override { return kp::kResultYes; }
};

// The input as a file (the readers take paths), in memory when /dev/shm is
// there; removed after the run.
std::string TempFile(std::string_view extension) {
  return std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/kp-fuzz-" +
         std::to_string(::getpid()) + std::string(extension);
}

}  // namespace

namespace kp::fuzz {

int FuzzPreset(std::string_view ext, const uint8_t* data, size_t size) {
  static QuietMessages messages;
  InstallMessages(messages);
  const std::string path = TempFile(ext);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (bool append : {false, true}) {
    if (ext == ".kgs") {
      kp::CGradMngr set(true);
      set.AddBuiltIns();
      kp::LoadGradSetFile(path, set, append);
      if (set.Count() > 0) set.GetWorkingCopy();
    } else if (ext == ".kpl" || ext == ".pcs" || ext == ".aco") {
      kp::TSwatchMngr set;
      set.AddColor(-1, 0x123456);
      kp::LoadSwatchFile(path, set, append);
    } else if (ext == ".kts") {
      kp::CToneMngr set;
      set.AddBuiltIns();
      if (kp::LoadToneSetFile(path, set, append) == 0) {
        for (int32_t i = 0; i < set.Count(); ++i) {
          set.SetCurrentIndex(i);
          set.ApplyTone(5, 7, 200);
        }
      }
    } else if (ext == ".psh") {
      kp::CPenShapeMngr set;
      set.AddBuiltIn();
      kp::LoadNibSet(path, set, append);
    } else if (ext == ".pmt") {
      kp::CPenMethodMngr set;
      kp::LoadPenMethodFile(path, set, append);
    }
  }
  std::remove(path.c_str());
  return 0;
}

}  // namespace kp::fuzz
