// Helpers of the preset file tests: little-endian byte builders for
// hand-made files, and a file-size limit that makes a writer fail part-way.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kp::test {

// Bytes built field by field.
struct Bytes {
  std::string b;
  Bytes& Tag(const char* t) {
    b.append(t, 4);
    return *this;
  }
  Bytes& U8(uint32_t v) {
    b.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& U16(uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    b.append(reinterpret_cast<const char*>(&w), 2);
    return *this;
  }
  Bytes& U32(uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  Bytes& Zeros(size_t n) {
    b.append(n, '\0');
    return *this;
  }
  Bytes& Text(const std::string& t) {
    b += t;
    return *this;
  }
  Bytes& Raw(const void* p, size_t n) {
    b.append(static_cast<const char*>(p), n);
    return *this;
  }
  Bytes& Pad4() {
    while (b.size() % 4) b.push_back('\0');
    return *this;
  }
  Bytes& Add(const Bytes& other) {
    b += other.b;
    return *this;
  }
};

inline uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline uint16_t Get16(const std::string& b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// While alive, files of this process cannot grow past the limit (writes
// beyond it come up short instead of raising a signal).
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous_);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  struct sigaction previous_ {};
};

}  // namespace kp::test
