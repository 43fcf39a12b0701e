// Test helpers: a text given as code points written as UTF-8, UTF-16 or UTF-32 bytes, so that the
// same lines can be stored in each form a GEDCOM file may take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/utf8.h"

namespace testing_support {

inline std::string Utf8Of(std::u32string_view text) {
  std::string out;
  char room[kMaxUtf8Length];
  for (const char32_t c : text) out.append(room, EncodeUtf8(static_cast<std::uint32_t>(c), room));
  return out;
}

inline void AppendUnit16(std::string* out, std::uint32_t unit, bool bigEndian) {
  const char high = static_cast<char>((unit >> 8) & 0xFF);
  const char low = static_cast<char>(unit & 0xFF);
  out->push_back(bigEndian ? high : low);
  out->push_back(bigEndian ? low : high);
}

// UTF-16 bytes of `text`; with `mark` preceded by the byte-order mark. Characters beyond U+FFFF
// become surrogate pairs; lone surrogates given as code points are written as they are.
inline std::string Utf16Of(std::u32string_view text, bool bigEndian, bool mark) {
  std::string out;
  if (mark) AppendUnit16(&out, 0xFEFF, bigEndian);
  for (const char32_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code >= 0x10000) {
      AppendUnit16(&out, 0xD800 + ((code - 0x10000) >> 10), bigEndian);
      AppendUnit16(&out, 0xDC00 + ((code - 0x10000) & 0x3FF), bigEndian);
    } else {
      AppendUnit16(&out, code, bigEndian);
    }
  }
  return out;
}

inline std::string Utf32Of(std::u32string_view text, bool bigEndian, bool mark) {
  std::string out;
  auto append = [&](std::uint32_t code) {
    if (bigEndian) {
      AppendUnit16(&out, code >> 16, true);
      AppendUnit16(&out, code & 0xFFFF, true);
    } else {
      AppendUnit16(&out, code & 0xFFFF, false);
      AppendUnit16(&out, code >> 16, false);
    }
  };
  if (mark) append(0xFEFF);
  for (const char32_t c : text) append(static_cast<std::uint32_t>(c));
  return out;
}

}  // namespace testing_support
