#include "render/text_budget.h"

#include <cstdint>

namespace {

// Decodes the code point at `pos`: its value and its length in bytes. A byte that does not start
// a well-formed sequence stands for itself, one byte long.
std::uint32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t* length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char first = byte(0);
  std::size_t size = 1;
  std::uint32_t value = first;
  if (first >= 0xC2 && first <= 0xDF) {
    size = 2;
    value = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    size = 3;
    value = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    size = 4;
    value = first & 0x07;
  }
  if (size == 1 || pos + size > text.size()) {
    *length = 1;
    return first;
  }
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      *length = 1;
      return first;
    }
    value = (value << 6) | (byte(i) & 0x3F);
  }
  *length = size;
  return value;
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
