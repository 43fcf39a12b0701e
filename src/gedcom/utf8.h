// Writing one Unicode code point as UTF-8: shared by the block conversion of UTF-16/UTF-32 files
// and by the ANSEL line conversion.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest UTF-8 form of one code point.
inline constexpr std::size_t kMaxUtf8Length = 4;

// Writes `codePoint` as UTF-8 to `out` (room for kMaxUtf8Length bytes) and gives the number of
// bytes written. Requires codePoint <= 0x10FFFF.
inline std::size_t EncodeUtf8(std::uint32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}
