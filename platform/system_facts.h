// What the program learns about the system at start: the user's language as
// the settings name it, the screens, the program's own folder and a private
// folder for temporary files.
#pragma once

#include <QLocale>
#include <cstdint>
#include <string>

#include "raster/app_profile.h"

namespace kp {

// The Windows locale id and code page that stand for a locale: Japanese
// 1041 / 932, Korean 1042 / 949, Chinese 2052 / 936 (1028 / 950 for the
// traditional script), any other 1033 / 1252.
void LocaleIds(const QLocale& locale, int32_t& lcid, int32_t& codePage);

// The user's own folder for temporary files, made when missing and open to
// the user alone: "Hollowbyte/Kestrelpad4/temp/" in the cache folder
// ($XDG_CACHE_HOME, else ~/.cache; or cacheFolder when given). When that
// folder cannot be had, or is a link or another user's, a new private
// folder in the system's temporary folder. Ends with '/'; empty when not
// even that can be made.
std::string PrivateTempFolder(const std::string& cacheFolder = {});

// The user's folder for pictures ($XDG_PICTURES_DIR, ~/Pictures) when it
// exists, else the home folder; ends with '/'. The file dialogs start here
// until a folder is remembered.
std::string UserPicturesFolder();

// The facts of this run. Needs the application object (for the screens and
// the executable). cacheFolder as for PrivateTempFolder.
TSystemFacts GatherSystemFacts(const std::string& cacheFolder = {});

}  // namespace kp
