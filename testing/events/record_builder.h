// Hand-built event records for tests: packets from blocks and payloads,
// with little-endian field setters.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "events/packet_format.h"

namespace kp::testing {

// A fixed block of a given length, zero-filled, with field setters.
class Block {
 public:
  explicit Block(size_t length) : bytes_(length, 0) {}
  Block& U8(size_t at, uint8_t v) {
    bytes_.at(at) = v;
    return *this;
  }
  Block& U16(size_t at, uint16_t v) {
    PutLE16(&bytes_.at(at + 1) - 1, v);
    return *this;
  }
  Block& U32(size_t at, uint32_t v) {
    PutLE32(&bytes_.at(at + 3) - 3, v);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class RecordBuilder {
 public:
  // Appends one packet; returns its position.
  uint32_t Packet(uint8_t category, uint8_t code, const Block& block,
                  const std::vector<uint8_t>& payload = {}) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.push_back(category);
    bytes_.push_back(code);
    bytes_.insert(bytes_.end(), block.bytes().begin(), block.bytes().end());
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return at;
  }
  uint32_t Packet(uint8_t category, uint8_t code, size_t blockLength = 0) {
    return Packet(category, code, Block(blockLength));
  }
  std::vector<uint8_t>& bytes() { return bytes_; }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

// A heap copy of exactly the given bytes, so that the sanitizer catches any
// read past their end.
class ExactBuffer {
 public:
  explicit ExactBuffer(const std::vector<uint8_t>& bytes)
      : size_(static_cast<uint32_t>(bytes.size())), data_(new uint8_t[bytes.size() ? bytes.size() : 1]) {
    if (size_) std::memcpy(data_.get(), bytes.data(), size_);
  }
  uint8_t* data() { return data_.get(); }
  uint32_t size() const { return size_; }
  EventBytesSpan span() { return EventBytesSpan(data_.get(), size_); }

 private:
  uint32_t size_;
  std::unique_ptr<uint8_t[]> data_;
};

inline std::vector<uint8_t> Bytes(size_t n, uint8_t fill = 0xAB) { return std::vector<uint8_t>(n, fill); }

}  // namespace kp::testing
