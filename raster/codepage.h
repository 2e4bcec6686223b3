// Text at the file, packet and clipboard boundaries.
//
// In memory every text is UTF-8. Files, event packets and clipboard blocks
// carry text in the Windows code page of the executable: CP932 (Japanese) in
// Kestrelpad, CP936 (simplified Chinese) in KestrelpadCn, whatever wrote the
// file. These routines convert between the two at the boundary, through iconv.
//
// A character the target cannot hold becomes "?", and so does a byte
// sequence that is not valid in the source encoding: conversion never fails
// and never stops early. A zero byte ends nothing here; callers cut their
// fixed-size fields themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

inline constexpr int kCodePageJapanese = 932;
inline constexpr int kCodePageChinese = 936;

// The code page of this executable's files, packets and clipboard, read from
// the process language (raster/language.h): 936 for Chinese, else 932.
int BuildCodePage();

// Whether a byte opens a double-byte character in a code page: CP932 0x81..0x9F
// and 0xE0..0xFC; CP936, CP949 and CP950 0x81..0xFE; none in the single-byte
// code pages. An unknown code page answers as the executable's (BuildCodePage).
bool IsLeadByte(uint8_t byte, int codePage);
inline bool IsLeadByte(uint8_t byte) { return IsLeadByte(byte, BuildCodePage()); }

// UTF-8 → bytes of a Windows code page (932, 936, 949, 950, 874, 1250..1258).
// An unknown code page converts as the executable's.
std::string Utf8ToCodePage(std::string_view utf8, int codePage);
inline std::string Utf8ToCodePage(std::string_view utf8) {
  return Utf8ToCodePage(utf8, BuildCodePage());
}

// Bytes of a Windows code page → UTF-8.
std::string CodePageToUtf8(std::string_view bytes, int codePage);
inline std::string CodePageToUtf8(std::string_view bytes) {
  return CodePageToUtf8(bytes, BuildCodePage());
}

// The bytes of a zero-terminated field of at most fieldSize bytes: up to the
// first zero, or the whole field when it holds none.
std::string_view FieldBytes(const void* field, size_t fieldSize);

}  // namespace kp
