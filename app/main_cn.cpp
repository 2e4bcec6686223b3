// KestrelpadCn: the same program in simplified Chinese (its texts, CP936 in
// files and on the clipboard, the default character set in the interface).
#include "app/kestrelpad_main.h"

int main(int argc, char** argv) { return kp::RunKestrelpad(argc, argv, kp::TLanguage::Chinese); }
