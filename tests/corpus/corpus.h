// The stored corpus (tests/data/): documents and event files written by the
// program, each with the hash of the layers and masks it loads or replays
// to, listed in tests/data/manifest.txt. The corpus test reads every entry
// and compares; the generator (corpus_gen, run by tools/regen_corpus.sh)
// writes the files and the manifest, and only on purpose.
//
// The hash is FNV-1a (64 bits) over a fixed little-endian layout of the
// document: the canvas width and height; the layer count and per layer
// its block width and height, window (x, y, w, h), visibility, density,
// alpha protection, dither and its density, blend row, link level, name
// (length, then UTF-8 bytes) and pixels (rows top first, 32-bit values);
// the mask count and per mask its name, whether it has content and, when it
// has, its size, offset and values (rows top first). A mask without content
// has no place in a file, so its offset is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/paper_state.h"

namespace kp::corpus {

// FNV-1a, 64 bits.
class Fnv1a {
 public:
  void Bytes(const void* data, size_t size);
  void U8(uint8_t value) { Bytes(&value, 1); }
  void U32(uint32_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void Text(const std::string& text);
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 14695981039346656037ull;
};

uint64_t DocumentHash(const TPaperState& paper);
// 16 lower-case hex digits; and back (false when the text is not that).
std::string HashText(uint64_t hash);
bool ParseHash(const std::string& text, uint64_t& hash);

// The checks a manifest line names.
inline constexpr const char kCheckLoad[] = "load";      // the layered file's layers and masks
inline constexpr const char kCheckReplay[] = "replay";  // its record played on a fresh document

struct ManifestEntry {
  std::string file, check;
  uint64_t hash = 0;
};

// The manifest's lines ("file check hash", "#" begins a comment). False
// with the reason when it cannot be read or a line is malformed.
bool ReadManifest(const std::string& path, std::vector<ManifestEntry>& entries, std::string& error);
bool WriteManifest(const std::string& path, const std::vector<ManifestEntry>& entries);

// Runs the entry's check on fresh documents: the hash it came to, or false
// with the reason. scratch: a folder for the record a layered file's replay
// passes through.
bool RunCheck(const std::string& folder, const ManifestEntry& entry, const std::string& scratch,
              uint64_t& hash, std::string& error);

}  // namespace kp::corpus
