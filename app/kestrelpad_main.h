// The program's start-up, shared by its two executables: Kestrelpad
// (app/main.cpp, Japanese) and KestrelpadCn (app/main_cn.cpp, simplified
// Chinese). They differ only in the language they pass.
#pragma once

#include "raster/language.h"

namespace kp {

// Sets the process language before anything else runs, then starts the
// program; returns its exit code.
int RunKestrelpad(int argc, char** argv, TLanguage language);

}  // namespace kp
