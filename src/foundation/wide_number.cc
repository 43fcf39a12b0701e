/*
 * Narrows 64-bit results to 32 bits with a ceiling, and turns numbers into text through one digit
 * routine; CardToText keeps the leading digits when space is short, PosToField the lowest.
 */
#include "foundation/wide_number.h"

#include <charconv>

#include "foundation/bounded_text.h"

std::uint32_t DiffToCard(FilePos a, FilePos b) {
  const FilePos difference = a - b;
  // A true difference of 0xFFFFFFFF cannot be told from an overflow.
  return difference > kCardOverflow ? kCardOverflow : static_cast<std::uint32_t>(difference);
}

std::uint32_t DivToCard(FilePos a, std::uint32_t d) {
  const FilePos quotient = a / d;
  return quotient > kCardOverflow ? kCardOverflow : static_cast<std::uint32_t>(quotient);
}

namespace {

std::string Digits(std::uint64_t n) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, n);
  return std::string(digits, result.ptr);
}

}  // namespace

std::string CardToText(std::uint64_t n, std::size_t capacity) {
  return std::string(CutToCapacity(Digits(n), capacity));
}

std::string PosToField(FilePos p, std::size_t width) {
  if (width == 0) return {};
  const std::string digits = Digits(p);
  if (digits.size() <= width) return std::string(width - digits.size(), ' ') + digits;
  // Overflow: the mark, then the lowest digits that still fit.
  std::string field = "*";
  // 12345 in width 4 gives "*345"; width 1 gives "*" alone.
  field.append(digits, digits.size() - (width - 1), width - 1);
  return field;
}

std::string CardToField(std::uint32_t n, std::size_t width) { return PosToField(n, width); }
