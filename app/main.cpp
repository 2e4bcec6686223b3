// Kestrelpad: the program in Japanese.
#include "app/kestrelpad_main.h"

int main(int argc, char** argv) { return kp::RunKestrelpad(argc, argv, kp::TLanguage::Japanese); }
