// The settings file: the program's settings store on disk, an INI file read
// and written by QSettings.
//
// The file lies in the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config) as "Hollowbyte/Kestrelpad4 Zarvo.ini", shared by both builds of
// the program; each settings section is a group of it. A test or a batch run
// points the store at another folder, so it never touches the user's own.
// Changes reach the file at Sync() (and when the store is destroyed),
// written to a temporary file that is renamed over the old one.
#pragma once

#include <memory>
#include <string>

#include "raster/app_profile.h"
#include "raster/host.h"

class QSettings;

namespace kp {

class QtSettingsStore final : public ISettings {
 public:
  // How the store may touch its file: a read-only store (render and viewer
  // runs) reads it and never writes, renames or removes anything there.
  enum class Access { kReadWrite, kReadOnly };

  // The settings file under the folder; an empty folder is the user's
  // configuration folder.
  explicit QtSettingsStore(const std::string& configFolder = {},
                           Access access = Access::kReadWrite);
  ~QtSettingsStore() override;
  QtSettingsStore(const QtSettingsStore&) = delete;
  QtSettingsStore& operator=(const QtSettingsStore&) = delete;

  // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
  static std::string UserConfigFolder();
  const std::string& FilePath() const { return path_; }

  // The file could not be read or is damaged. Then nothing of it is used:
  // every value reads as missing. A damaged file is set aside beside it as
  // "….ini.damaged" so that the next Sync writes a sound one (a read-only
  // store leaves it where it is).
  bool Damaged() const { return damaged_; }

  // Writes the changes to the file; false when it could not be written.
  // A read-only store writes nothing and answers true.
  bool Sync();

  bool ReadInt(std::string_view section, std::string_view name, int32_t& value) override;
  bool ReadDouble(std::string_view section, std::string_view name, double& value) override;
  bool ReadString(std::string_view section, std::string_view name, std::string& value) override;
  void WriteInt(std::string_view section, std::string_view name, int32_t value) override;
  void WriteDouble(std::string_view section, std::string_view name, double value) override;
  void WriteString(std::string_view section, std::string_view name,
                   std::string_view value) override;
  bool ValueExists(std::string_view section, std::string_view name) override;
  void DeleteValue(std::string_view section, std::string_view name) override;

 private:
  std::string path_;
  std::unique_ptr<QSettings> settings_;
  bool damaged_ = false;
  bool readOnly_ = false;
};

// The warning shown once when the settings file is damaged or unreadable.
std::string SettingsDamagedWarning(const std::string& path);

// Fills the profile from the store at start. A damaged or unreadable store
// gives every default and one warning; the start goes on.
void LoadAppSettings(CAppProfile& profile, QtSettingsStore& store, const TSystemFacts& facts);

}  // namespace kp
