#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <limits>

#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

QString Key(std::string_view section, std::string_view name) {
  QString key = QString::fromUtf8(section.data(), qsizetype(section.size()));
  key += QLatin1Char('/');
  key += QString::fromUtf8(name.data(), qsizetype(name.size()));
  return key;
}

// An INI file holds text: a value is whatever its text reads as. (A value
// this process wrote is held as what was written until the file is read
// again; it reads the same.) Values of other kinds (lists, or the encoded
// values QSettings writes for types of its own) are of the wrong type for
// every reader.
bool TextOf(const QVariant& v, QString& text) {
  switch (v.typeId()) {
    case QMetaType::QString: text = v.toString(); return true;
    case QMetaType::QByteArray: text = QString::fromUtf8(v.toByteArray()); return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: text = v.toString(); return true;
    default: return false;
  }
}

}  // namespace

std::string QtSettingsStore::UserConfigFolder() {
  // QStandardPaths follows the XDG rules: $XDG_CONFIG_HOME when absolute,
  // else ~/.config.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
}

QtSettingsStore::QtSettingsStore(const std::string& configFolder, Access access)
    : readOnly_(access == Access::kReadOnly) {
  const std::string folder = configFolder.empty() ? UserConfigFolder() : configFolder;
  path_ = folder + "/Hollowbyte/Kestrelpad4 Zarvo.ini";
  const QString file = QString::fromStdString(path_);
  settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
  if (settings_->status() == QSettings::NoError) return;
  damaged_ = true;
  if (readOnly_) {
    // Nothing of the file is used and nothing is done to it: the store
    // reads from no file at all, and is never written.
    settings_ = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    return;
  }
  // Nothing of a file that did not parse is trusted. Set it aside and start
  // a new one; when it cannot be moved, forget what was read of it.
  settings_.reset();
  const QString aside = file + QStringLiteral(".damaged");
  if (QFileInfo(file).isFile() && (!QFile::exists(aside) || QFile::remove(aside)) &&
      QFile::rename(file, aside)) {
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
  } else {
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
    settings_->clear();
  }
}

QtSettingsStore::~QtSettingsStore() = default;

bool QtSettingsStore::Sync() {
  if (readOnly_) return true;
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

bool QtSettingsStore::ReadInt(std::string_view section, std::string_view name, int32_t& value) {
  const QVariant v = settings_->value(Key(section, name));
  QString text;
  if (!TextOf(v, text)) return false;
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok, 10);
  if (!ok || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(n);
  return true;
}

bool QtSettingsStore::ReadDouble(std::string_view section, std::string_view name,
                                 double& value) {
  const QVariant v = settings_->value(Key(section, name));
  QString text;
  if (!TextOf(v, text)) return false;
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok) return false;
  value = d;
  return true;
}

bool QtSettingsStore::ReadString(std::string_view section, std::string_view name,
                                 std::string& value) {
  const QVariant v = settings_->value(Key(section, name));
  QString text;
  if (!TextOf(v, text)) return false;
  value = text.toStdString();
  return true;
}

void QtSettingsStore::WriteInt(std::string_view section, std::string_view name, int32_t value) {
  if (readOnly_) return;
  settings_->setValue(Key(section, name), value);
}

void QtSettingsStore::WriteDouble(std::string_view section, std::string_view name,
                                  double value) {
  if (readOnly_) return;
  settings_->setValue(Key(section, name), value);
}

void QtSettingsStore::WriteString(std::string_view section, std::string_view name,
                                  std::string_view value) {
  if (readOnly_) return;
  settings_->setValue(Key(section, name),
                      QString::fromUtf8(value.data(), qsizetype(value.size())));
}

bool QtSettingsStore::ValueExists(std::string_view section, std::string_view name) {
  return settings_->contains(Key(section, name));
}

void QtSettingsStore::DeleteValue(std::string_view section, std::string_view name) {
  if (readOnly_) return;
  settings_->remove(Key(section, name));
}

std::string SettingsDamagedWarning(const std::string& path) {
  return FormatText(TextId::SettingsDamagedWarning, {path});
}

void LoadAppSettings(CAppProfile& profile, QtSettingsStore& store, const TSystemFacts& facts) {
  if (store.Damaged()) ShowWarning(SettingsDamagedWarning(store.FilePath()));
  profile.LoadSettings(store, facts);
}

}  // namespace kp
