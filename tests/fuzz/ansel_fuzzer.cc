// Fuzz target: ANSEL conversion of arbitrary bytes (cut to a line, as the reader delivers them).
// The result stays within its bound, is well-formed UTF-8 whenever the input holds no byte that
// the conversion passes through unchanged above 7FH, and leaves plain ASCII as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/bounded_text.h"
#include "fuzz_support.h"
#include "gedcom/charset.h"

using fuzz_support::Check;

namespace {

// True when `text` is a sequence of well-formed UTF-8 characters (no surrogates, none above
// U+10FFFF, no over-long forms).
bool IsWellFormedUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07u;
    } else {
      return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

namespace {
// Bytes after which the conversion stops (it completes the character then begun).
constexpr std::size_t kAnselWrittenLimit = 509;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input =
      CutToCapacity(std::string_view(reinterpret_cast<const char*>(data), size), kLineCapacity);
  std::string line(input);
  AnselToUtf8(&line);
  Check(line.size() <= 511);

  // A 0 byte ends the text, as it ends a line's text everywhere.
  const std::string_view text = input.substr(0, input.find('\0'));
  bool passedThrough = false;  // a byte from 80H to 9FH, which is copied as it is
  bool ascii = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) ascii = false;
    if (byte >= 0x80 && byte < kAnselTableFirst) passedThrough = true;
  }
  if (!passedThrough) Check(IsWellFormedUtf8(line));
  // ASCII is copied as it is, up to where the conversion stops: 509 bytes.
  if (ascii) Check(line == text.substr(0, std::min<std::size_t>(text.size(), kAnselWrittenLimit)));

  // The result read as ANSEL once more (its bytes above 7FH are new input) keeps the bound too.
  std::string again = line;
  AnselToUtf8(&again);
  Check(again.size() <= 511);
  return 0;
}
