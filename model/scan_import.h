// A scanned picture put together from the frames a scanner sends, without
// the scanner library: every parameter and byte is outside input and is
// checked before use. Grey, colour and three-pass (red, green, blue) frames
// of 1, 8 or 16 bits per sample become one 32-bit picture with alpha 255: a
// set 1-bit sample is black in grey line art and a full channel in colour, a
// 16-bit sample (host byte order) gives its high byte. A hand scanner (lines unknown) grows the picture in steps up to the
// document limits. The picture's height is the lines the data filled.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kp {

// A scanner as the library lists it.
struct TScanDeviceInfo {
  std::string name, vendor, model, type;
};

// The small options dialog's values: the scan mode (by the device's names)
// and the resolution in dots per inch.
struct TScanChoices {
  std::vector<std::string> modes;
  int32_t mode = -1;  // −1: the device offers none to choose
  bool hasResolution = false;
  int32_t resolution = 0, minResolution = 0, maxResolution = 0;
};

class TMTC;

enum class TScanFormat : uint8_t { Gray, Rgb, Red, Green, Blue };

// What the scanner reports of a frame before its data.
struct TScanParameters {
  int32_t format = 0;  // TScanFormat's value; anything else is unknown
  bool lastFrame = true;
  int32_t bytesPerLine = 0;
  int32_t pixelsPerLine = 0;
  int32_t lines = 0;  // −1: not known before the end (a hand scanner)
  int32_t depth = 0;  // bits per sample
};

// Why a scan was refused.
enum class TScanError : uint8_t {
  None,
  BadParameters,  // unknown format or depth, sizes out of range, too few bytes per line
  FrameMismatch,  // a frame that does not fit the ones before, or one too many
  TooLarge,       // more lines than announced or than a document takes
  EndedEarly,     // fewer lines than announced, a partial line, or no line
  NoMemory,
};

class TScanAssembler {
 public:
  // The longest side a document takes.
  static constexpr int32_t kMaxSide = 10000;

  explicit TScanAssembler(int32_t maxSide = kMaxSide) : maxSide_(maxSide) {}

  // A frame begins. False (error set) for parameters out of range, a frame
  // that does not fit the frames before, or one after the last.
  bool BeginFrame(const TScanParameters& parameters, TScanError& error);
  // The frame's bytes as they arrive, in any pieces. False when the frame
  // grows beyond its lines or the document limits.
  bool Feed(const uint8_t* data, size_t size, TScanError& error);
  // The frame's data ended. False when it ended before its lines or inside
  // a line, or a known-size frame brought no line.
  bool EndFrame(TScanError& error);
  // Every frame of the picture has ended.
  bool Complete() const { return complete_ && !failed_; }
  // The lines filled so far (of the frame being read).
  int32_t LinesRead() const { return line_; }
  // The picture of a complete scan (pixels per line × the lines filled);
  // null before, or when it cannot be allocated.
  std::unique_ptr<TMTC> TakeImage();

 private:
  bool Fail(TScanError& error, TScanError reason);
  bool GrowTo(int32_t lines);
  void StoreLine(const uint8_t* line);
  int32_t Sample(const uint8_t* line, int64_t index) const;

  int32_t maxSide_;
  TScanParameters frame_{};
  bool inFrame_ = false, complete_ = false, failed_ = false;
  int32_t framesDone_ = 0;
  uint8_t passesSeen_ = 0;  // bits of red, green, blue
  int32_t width_ = 0, height_ = 0;  // of the picture (height: lines filled)
  int32_t capacity_ = 0;  // lines allocated
  int32_t line_ = 0;      // lines of this frame filled
  int32_t needed_ = 0;    // bytes of pixels in a line
  std::vector<uint32_t> pixels_;
  std::vector<uint8_t> pending_;  // the part of a line received
};

// What a scanner call answered; a failure comes with the device's words.
struct TScanStatus {
  enum TCode : uint8_t { kGood, kEndOfData, kCancelled, kFailed };
  TCode code = kGood;
  std::string reason;
  bool Good() const { return code == kGood; }
};

// An open scanner as the import reads it (the scanner library's devices in
// the application; a test's own). Its calls come from one thread at a
// time, except Cancel, which may come from any thread at any moment, also
// while another thread waits inside Read: the scan in progress then ends
// as soon as the device can, and that Read (or the next) answers
// kCancelled. Destroying it cancels a scan begun and closes the device; it
// is never destroyed while a call runs.
class IScanDevice {
 public:
  virtual ~IScanDevice() = default;
  // The mode and resolution the device offers, as it has them now.
  virtual void ReadChoices(TScanChoices& choices) = 0;
  virtual TScanStatus ApplyChoices(const TScanChoices& choices) = 0;
  // A frame begins.
  virtual TScanStatus Start() = 0;
  virtual TScanStatus Parameters(TScanParameters& parameters) = 0;
  // Up to size bytes of the frame; kEndOfData at its end. length is what
  // came (0 unless kGood).
  virtual TScanStatus Read(uint8_t* buffer, int32_t size, int32_t& length) = 0;
  virtual void Cancel() = 0;
};

// How reading a scan ended.
struct TScanOutcome {
  std::unique_ptr<TMTC> image;  // the picture of a complete scan
  bool cancelled = false;       // by stop or by the device
  TScanError error = TScanError::None;  // what the data broke
  TScanStatus failure;          // kFailed: a device call failed
};

// Reads every frame of a scan from a device whose choices are applied and
// puts them together. stop is looked at between two reads (a read blocked
// in the device ends only by the device's Cancel); percent follows the
// lines of a frame of known height. Runs on any one thread.
TScanOutcome ReadScanFrames(IScanDevice& device, const std::atomic<bool>& stop, std::atomic<int32_t>& percent);

}  // namespace kp
