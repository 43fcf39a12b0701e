// One Unicode code point as UTF-8, written and read: the one copy that the conversion of UTF-16,
// UTF-32 and ANSEL text, the character counts of the pages and the letter case of the name index
// share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Reads the UTF-8 character at the start of `text` (not empty): its code point and its length in
// bytes. False for a byte that does not begin a well-formed character of at most four bytes
// within the text (the lead bytes C2 to F4 and their continuation bytes; longer forms of a code
// point that has a shorter one are taken as they come).
inline bool DecodeUtf8(std::string_view text, std::uint32_t* codePoint, std::size_t* length) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    *length = 1;
    return true;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() < n) return false;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  *codePoint = cp;
  *length = n;
  return true;
}
