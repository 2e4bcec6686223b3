/*
 * Builds a 32-bit picture line by line from the frames a scanner delivers. ReadScanFrames drives
 * it: for each frame it calls BeginFrame, then Feed until the device reports the end of data, then
 * EndFrame, and once Complete holds it calls TakeImage. A grey or colour scan is done after one
 * frame, while red, green and blue passes each fill their own channel of the same pixels_. The
 * first frame fixes the width and height that later passes must match. A refusal is final: after
 * Fail the assembler takes no more frames or data, so another scan needs a new one.
 */
#include "model/scan_import.h"

#include "kit/ui_colors.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "raster/dib.h"
#include "raster/out_of_memory.h"

namespace kp {

namespace {

// Padding a scanner may add after a line's pixels.
constexpr int64_t kMaxLinePadding = 65536;
// The first allocation of a picture whose height comes with its data.
constexpr int32_t kFirstHandLines = 256;

bool IsPass(int32_t format) {
  return format == static_cast<int32_t>(TScanFormat::Red) || format == static_cast<int32_t>(TScanFormat::Green) ||
         format == static_cast<int32_t>(TScanFormat::Blue);
}

// Red, Green and Blue give 1, 2 and 4, so 7 means all three. Call it only when IsPass holds; Gray
// would give a negative shift.
uint8_t PassBit(int32_t format) { return static_cast<uint8_t>(1u << (format - static_cast<int32_t>(TScanFormat::Red))); }

}  // namespace

bool TScanAssembler::Fail(TScanError& error, TScanError reason) {
  failed_ = true;
  // Leaving the frame makes Feed and EndFrame refuse as well, while failed_ blocks BeginFrame.
  inFrame_ = false;
  error = reason;
  return false;
}

bool TScanAssembler::BeginFrame(const TScanParameters& p, TScanError& error) {
  if (failed_ || inFrame_ || complete_) return Fail(error, TScanError::FrameMismatch);
  // The range is checked on the integer, before StoreLine casts it to the enum.
  if (p.format < 0 || p.format > static_cast<int32_t>(TScanFormat::Blue)) return Fail(error, TScanError::BadParameters);
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) return Fail(error, TScanError::BadParameters);
  if (p.pixelsPerLine <= 0 || p.lines == 0 || p.lines < -1) return Fail(error, TScanError::BadParameters);
  if (p.pixelsPerLine > maxSide_ || p.lines > maxSide_) return Fail(error, TScanError::TooLarge);
  const int64_t channels = p.format == static_cast<int32_t>(TScanFormat::Rgb) ? 3 : 1;
  // Rounds up to whole bytes: 10 grey pixels of 1 bit need (10 + 7) / 8 = 2 bytes, 100 colour
  // pixels of 8 bits need 300.
  const int64_t needed = (int64_t{p.pixelsPerLine} * channels * p.depth + 7) / 8;
  if (p.bytesPerLine < needed || p.bytesPerLine > needed + kMaxLinePadding)
    return Fail(error, TScanError::BadParameters);
  if (IsPass(p.format)) {
    if (passesSeen_ & PassBit(p.format)) return Fail(error, TScanError::FrameMismatch);
    // frame_ still describes the previous pass here; it is overwritten only after every check. Two
    // passes of unknown height both carry -1 and agree, so their real heights are compared in
    // EndFrame.
    if (framesDone_ > 0 && (p.pixelsPerLine != width_ || (frame_.lines != p.lines)))
      return Fail(error, TScanError::FrameMismatch);
  } else if (framesDone_ > 0) {
    return Fail(error, TScanError::FrameMismatch);
  }
  frame_ = p;
  needed_ = static_cast<int32_t>(needed);
  // Later passes keep the pixels and the size of the first, since they only add their channel.
  if (framesDone_ == 0) {
    width_ = p.pixelsPerLine;
    height_ = 0;
    if (!GrowTo(p.lines > 0 ? p.lines : std::min(kFirstHandLines, maxSide_)))
      return Fail(error, TScanError::NoMemory);
  }
  line_ = 0;
  pending_.clear();
  inFrame_ = true;
  return true;
}

bool TScanAssembler::GrowTo(int32_t lines) {
  if (lines <= capacity_) return true;
  // Doubling keeps reallocations few: at capacity 256 a request for 257 lines gives 512, and
  // growth stops at maxSide_. Rows already stored stay in place because width_ does not change
  // between calls. The opaque black fill supplies the alpha that single-colour passes never write.
  const int32_t grown = std::max(lines, std::min(maxSide_, capacity_ * 2));
  if (!TryAllocate([&] {
        pixels_.resize(static_cast<size_t>(grown) * static_cast<size_t>(width_), kOpaqueBlack);
      }))
    return false;
  capacity_ = grown;
  return true;
}

bool TScanAssembler::Feed(const uint8_t* data, size_t size, TScanError& error) {
  if (!inFrame_) return Fail(error, TScanError::FrameMismatch);
  const size_t lineBytes = static_cast<size_t>(frame_.bytesPerLine);
  while (size > 0) {
    const uint8_t* line = nullptr;
    // A whole line is read straight from the caller's buffer, but only when nothing is pending, or
    // bytes would be taken out of order.
    if (pending_.empty() && size >= lineBytes) {
      line = data;
      data += lineBytes;
      size -= lineBytes;
    } else {
      // Takes just enough to finish the line. With 300-byte lines and pieces of 200, the second
      // piece gives 100 to complete the first line and its other 100 start the next.
      const size_t take = std::min(size, lineBytes - pending_.size());
      pending_.insert(pending_.end(), data, data + take);
      data += take;
      size -= take;
      if (pending_.size() < lineBytes) break;
      line = pending_.data();
    }
    // Room for the line: announced lines, the first frame's lines, the limit.
    if (frame_.lines > 0 && line_ >= frame_.lines) return Fail(error, TScanError::TooLarge);
    // A later pass may not run past the first one's height, even when its line count was not
    // announced.
    if (framesDone_ > 0 && line_ >= height_) return Fail(error, TScanError::TooLarge);
    if (line_ >= maxSide_) return Fail(error, TScanError::TooLarge);
    if (!GrowTo(line_ + 1)) return Fail(error, TScanError::NoMemory);
    StoreLine(line);
    ++line_;
    // Only the first frame sets the height, which therefore counts lines received and not lines
    // announced.
    if (framesDone_ == 0) height_ = line_;
    // Must follow StoreLine, as line may point into pending_.
    pending_.clear();
  }
  return true;
}

int32_t TScanAssembler::Sample(const uint8_t* line, int64_t index) const {
  switch (frame_.depth) {
    case 1: {
      // A set bit is black in grey line art and a full channel in colour.
      const bool set = ((line[index >> 3] >> (7 - (index & 7))) & 1) != 0;
      // The highest bit of a byte is the leftmost sample: index 10 is bit 5 of byte 1. The
      // comparison inverts grey only, so a set bit gives 0 in grey and 255 in colour.
      return set == (frame_.format == static_cast<int32_t>(TScanFormat::Gray)) ? 0 : 255;
    }
    case 16: {
      uint16_t v;
      // Copied because the line may begin at an odd address, where reading a uint16_t directly is
      // not allowed.
      std::memcpy(&v, line + index * 2, sizeof v);
      return v >> 8;
    }
    default:
      return line[index];
  }
}

void TScanAssembler::StoreLine(const uint8_t* line) {
  // Needs GrowTo(line_ + 1) to have succeeded. The loops below stop at width_, so padding at the
  // end of a line is ignored.
  uint32_t* row = pixels_.data() + static_cast<size_t>(line_) * static_cast<size_t>(width_);
  switch (static_cast<TScanFormat>(frame_.format)) {
    case TScanFormat::Gray:
      for (int32_t x = 0; x < width_; ++x) {
        const uint32_t v = static_cast<uint32_t>(Sample(line, x));
        row[x] = kOpaqueBlack | (v << 16) | (v << 8) | v;
      }
      break;
    case TScanFormat::Rgb:
      for (int32_t x = 0; x < width_; ++x) {
        // Counts samples, not bytes, so it holds for each depth: pixel 3 of a 1-bit colour line
        // uses bits 9, 10 and 11.
        const int64_t at = int64_t{x} * 3;
        row[x] = kOpaqueBlack | (static_cast<uint32_t>(Sample(line, at)) << 16) |
                 (static_cast<uint32_t>(Sample(line, at + 1)) << 8) | static_cast<uint32_t>(Sample(line, at + 2));
      }
      break;
    default: {
      const int shift = frame_.format == static_cast<int32_t>(TScanFormat::Red)     ? 16
                        : frame_.format == static_cast<int32_t>(TScanFormat::Green) ? 8
                                                                                    : 0;
      // Clears just this pass's channel; for green the mask is 0xFFFF00FF. The other channels and
      // alpha survive, so the passes may come in any order.
      const uint32_t keep = ~(0xFFu << shift);
      for (int32_t x = 0; x < width_; ++x)
        row[x] = (row[x] & keep) | (static_cast<uint32_t>(Sample(line, x)) << shift);
      break;
    }
  }
}

bool TScanAssembler::EndFrame(TScanError& error) {
  if (!inFrame_) return Fail(error, TScanError::FrameMismatch);
  // Bytes left in pending_ are a line cut short.
  if (!pending_.empty() || line_ == 0) return Fail(error, TScanError::EndedEarly);
  if (frame_.lines > 0 && line_ < frame_.lines) return Fail(error, TScanError::EndedEarly);
  if (framesDone_ > 0 && line_ != height_) return Fail(error, TScanError::EndedEarly);
  inFrame_ = false;
  ++framesDone_;
  if (!IsPass(frame_.format)) {
    complete_ = true;
    return true;
  }
  passesSeen_ |= PassBit(frame_.format);
  if (passesSeen_ == 7) {
    complete_ = true;
  } else if (frame_.lastFrame) {
    return Fail(error, TScanError::FrameMismatch);
  }
  return true;
}

std::unique_ptr<TMTC> TScanAssembler::TakeImage() {
  if (!Complete() || width_ <= 0 || height_ <= 0) return nullptr;
  std::unique_ptr<TMTC> image;
  if (!TryAllocate([&] { image = std::make_unique<TMTC>(width_, height_); })) return nullptr;
  if (!image->Bits || image->Width != width_ || image->Height != height_) return nullptr;
  // Copies row by row to wherever PixelAddress puts each line, and leaves out the rows that were
  // allocated but not filled.
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(image->PixelAddress(0, y), pixels_.data() + static_cast<size_t>(y) * width_,
                static_cast<size_t>(width_) * 4);
  return image;
}

TScanOutcome ReadScanFrames(IScanDevice& device, const std::atomic<bool>& stop, std::atomic<int32_t>& percent) {
  TScanOutcome outcome;
  // A device's answer that ends the reading: cancelled, or failed.
  const auto ended = [&](TScanStatus status) {
    if (status.code == TScanStatus::kCancelled)
      outcome.cancelled = true;
    else
      outcome.failure = std::move(status);
    // The move must be explicit: outcome is captured by reference, so it is no local of the
    // lambda, and its unique_ptr cannot be copied.
    return std::move(outcome);
  };
  const auto refused = [&](TScanError error) {
    outcome.error = error;
    return std::move(outcome);
  };
  TScanAssembler scan;
  TScanError error = TScanError::None;
  // The size need not match a line, because Feed joins pieces across reads.
  std::vector<uint8_t> buffer(64 * 1024);
  while (!scan.Complete()) {
    if (stop.load()) return ended({TScanStatus::kCancelled, {}});
    TScanStatus status = device.Start();
    if (!status.Good()) return ended(std::move(status));
    TScanParameters parameters;
    status = device.Parameters(parameters);
    if (!status.Good()) return ended(std::move(status));
    if (!scan.BeginFrame(parameters, error)) return refused(error);
    for (;;) {
      if (stop.load()) return ended({TScanStatus::kCancelled, {}});
      int32_t length = 0;
      status = device.Read(buffer.data(), static_cast<int32_t>(buffer.size()), length);
      // Tested before Good(), which is false for the end of data too and would turn a normal end
      // into a failure.
      if (status.code == TScanStatus::kEndOfData) break;
      if (!status.Good()) return ended(std::move(status));
      // A length the buffer cannot hold is no data of ours.
      if (length < 0 || length > static_cast<int32_t>(buffer.size())) length = 0;
      if (!scan.Feed(buffer.data(), static_cast<size_t>(length), error)) return refused(error);
      // 150 of 600 lines store 25. Each pass counts from the start again, and a frame of unknown
      // height leaves percent untouched.
      if (parameters.lines > 0)
        percent.store(static_cast<int32_t>(int64_t{scan.LinesRead()} * 100 / parameters.lines));
    }
    if (!scan.EndFrame(error)) return refused(error);
  }
  // A stop that arrives after the last line still discards the finished picture.
  if (stop.load()) return ended({TScanStatus::kCancelled, {}});
  outcome.image = scan.TakeImage();
  // The scan is complete and has at least one line here, so a null image means it could not be
  // allocated.
  if (!outcome.image) return refused(TScanError::NoMemory);
  return outcome;
}

}  // namespace kp
