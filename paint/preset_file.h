// What the five preset sets (brushes, nibs, swatches, gradations, tones)
// share around their files: the result codes of their readers and writers,
// the messages they show, and the search for the default file a set loads
// at start.
//
// Preset files come from anywhere. Their readers parse through ByteReader
// and check every size, count and offset against what the file holds; a
// damaged file costs neither the set nor the file on disk anything: a
// replacing load takes effect only when at least one item loaded, and every
// writer writes a new version beside the old file and renames it over only
// when everything was written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

// Result codes of the preset readers and writers.
inline constexpr uint8_t kPresetOk = 0;
inline constexpr uint8_t kPresetOutOfMemory = 1;
inline constexpr uint8_t kPresetException = 3;
inline constexpr uint8_t kPresetFileMissing = 4;
inline constexpr uint8_t kPresetCannotCreate = 5;
inline constexpr uint8_t kPresetCannotOpen = 6;
inline constexpr uint8_t kPresetShortWrite = 8;
inline constexpr uint8_t kPresetShortRead = 9;
inline constexpr uint8_t kPresetChunkTooLarge = 10;    // a chunk larger than the bytes left
inline constexpr uint8_t kPresetRecordTooLarge = 11;   // a record or name larger than its chunk
inline constexpr uint8_t kPresetNewerVersion = 12;
inline constexpr uint8_t kPresetMalformed = 15;        // a malformed item or an unknown extension
inline constexpr uint8_t kPresetWrongMagic = 16;
inline constexpr uint8_t kPresetWrongSize = 17;        // a header's size field
inline constexpr uint8_t kPresetUnsupported = 20;      // an item of another kind, a gradation under 2 stops
inline constexpr uint8_t kPresetNothing = 37;          // nothing to load or to save
inline constexpr uint8_t kPresetCannotAdd = 48;
inline constexpr uint8_t kPresetSwatchWrite = 64;

// The chunk files store their item counts in 16 bits: a set of more items
// cannot be saved.
inline constexpr int32_t kMaxPresetFileItems = 65535;

// TextId::PartLoadFailed, TextId::SaveFailed
// and TextId::PresetItemsMissing with the set's word.
std::string PresetLoadFailedText(std::string_view word, int32_t code);
std::string PresetSaveFailedText(std::string_view word, int32_t code);
std::string PresetItemsMissingText(int32_t missing, std::string_view word);

// The installed preset folder: the program folder's "preset".
std::string InstalledPresetFolder();

// Whether a regular file of that name exists.
bool PresetFileExists(const std::string& path);

// The default file of a set, by the settings' file value fileKey and folder
// value folderKey (section "fileIO"): when the file does not exist it
// becomes the folder joined with the default name; when that does not exist
// either the folder becomes the installed preset folder and the file that
// folder joined with the name. Both values are written back. Returns the file
// when it exists, else an empty string.
std::string FindDefaultPresetFile(std::string_view fileKey, std::string_view folderKey,
                                  std::string_view defaultName);
// Clears the settings' file value (no usable default file).
void ForgetDefaultPresetFile(std::string_view fileKey);

// Runs the open or save dialog of the file kind for a set whose file is
// currentFile, starting in that file's folder (without one, in the
// settings' folder folderKey); true with the chosen path, the folder written
// back to the settings.
bool RunPresetFileDialog(std::string& path, uint8_t kind, const std::string& currentFile,
                         std::string_view folderKey);

}  // namespace kp
