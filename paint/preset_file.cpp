/*
 * Builds the load, save and missing-item messages for preset files and resolves which file and
 * folder a preset set works with. The default search and the dialog share the file and folder
 * values kept in one settings section, so a folder picked in the dialog is where a later default
 * search looks once the stored file is gone.
 */
#include "paint/preset_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/sysutil.h"
#include "raster/texts.h"

namespace kp {
namespace {

constexpr std::string_view kFileSection = "fileIO";

// The name part of a path.
std::string_view FileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  // A path ending in a slash gives an empty name; the view points into the caller's string.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string PresetLoadFailedText(std::string_view word, int32_t code) {
  return FormatText(TextId::PartLoadFailed, {word, code});
}
std::string PresetSaveFailedText(std::string_view word, int32_t code) {
  return FormatText(TextId::SaveFailed, {word, code});
}
std::string PresetItemsMissingText(int32_t missing, std::string_view word) {
  return FormatText(TextId::PresetItemsMissing, {missing, word});
}

std::string InstalledPresetFolder() { return JoinPath(AppProfile().ProgramFolder(), "preset"); }

bool PresetFileExists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes while a directory does not.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindDefaultPresetFile(std::string_view fileKey, std::string_view folderKey,
                                  std::string_view defaultName) {
  ISettings& settings = Settings();
  std::string file = settings.StringOr(kFileSection, fileKey, "");
  if (!PresetFileExists(file)) {
    std::string folder = settings.StringOr(kFileSection, folderKey, "");
    file = JoinPath(folder, defaultName);
    if (folder.empty() || !PresetFileExists(file)) {
      folder = InstalledPresetFolder();
      file = JoinPath(folder, defaultName);
      settings.WriteString(kFileSection, folderKey, folder);
    }
    // Stored even when the installed folder lacks the file too, which is why the return tests once
    // more.
    settings.WriteString(kFileSection, fileKey, file);
  }
  return PresetFileExists(file) ? file : std::string();
}

void ForgetDefaultPresetFile(std::string_view fileKey) {
  // The folder value stays as it is for the next search.
  Settings().WriteString(kFileSection, fileKey, "");
}

bool RunPresetFileDialog(std::string& path, uint8_t kind, const std::string& currentFile,
                         std::string_view folderKey) {
  // The set's own folder first, else the one the settings keep.
  const size_t slash = currentFile.find_last_of('/');
  // The slash is kept: "/a/b.x" starts in "/a/", while a bare name uses the stored folder.
  std::string folder = slash != std::string::npos ? currentFile.substr(0, slash + 1)
                                                  : Settings().StringOr(kFileSection, folderKey, "");
  // The dialog works on a copy, so a cancelled dialog leaves path and the settings untouched.
  std::string chosen = currentFile;
  if (!ExecuteFileDialog(chosen, kind, FileNameOf(currentFile), &folder)) return false;
  Settings().WriteString(kFileSection, folderKey, folder);
  path = chosen;
  return true;
}

}  // namespace kp
