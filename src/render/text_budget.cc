#include "render/text_budget.h"

#include <cstdint>

#include "foundation/utf8.h"

namespace {

// Decodes the code point at `pos`: its value and its length in bytes. A byte that does not start
// a well-formed sequence stands for itself, one byte long.
std::uint32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t* length) {
  std::uint32_t value = 0;
  if (DecodeUtf8(text.substr(pos), &value, length)) return value;
  *length = 1;
  return static_cast<unsigned char>(text[pos]);
}

// Marks that combine with the character before them.
bool IsCombiningMark(std::uint32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

// The byte length of the character at `pos`: the code point and the marks that follow it.
std::size_t CharacterLength(std::string_view text, std::size_t pos) {
  std::size_t length = 0;
  DecodeAt(text, pos, &length);
  std::size_t end = pos + length;
  while (end < text.size()) {
    const std::uint32_t next = DecodeAt(text, end, &length);
    if (!IsCombiningMark(next)) break;
    end += length;
  }
  return end - pos;
}

}  // namespace

std::size_t CharacterCount(std::string_view text, bool utf8) {
  if (!utf8) return text.size();
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += CharacterLength(text, pos)) ++count;
  return count;
}

std::string_view CutToCharacters(std::string_view text, std::size_t count, bool utf8) {
  if (!utf8) return text.substr(0, count);
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    pos += CharacterLength(text, pos);
  }
  return text.substr(0, pos);
}
