/*
 * Turns record identifiers into fixed-size upper-case keys, compares identifiers through those
 * keys, and packs a key behind its file position as index entry bytes.
 */
#include "gedcom/index_entry.h"

#include <algorithm>

#include "foundation/ascii_case.h"

IndexKey MakeIndexKey(std::string_view id) {
  id = id.substr(0, std::min(id.find('\0'), id.size()));
  id = CutToCapacity(id, kIndexKeySize);
  // The zero fill pads short identifiers, so CompareIndexKeys can stop at the first shared 0.
  IndexKey key{};
  for (std::size_t i = 0; i < id.size(); ++i) {
    key[i] = AsciiUpper(id[i]);
  }
  return key;
}

int CompareIndexKeys(const IndexKey& a, const IndexKey& b) {
  for (std::size_t i = 0; i < kIndexKeySize; ++i) {
    // Compared as unsigned, bytes from 0x80 up sort after ASCII even where char is signed.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

bool SameIdentifier(std::string_view a, std::string_view b) {
  return CompareIndexKeys(MakeIndexKey(a), MakeIndexKey(b)) == 0;
}

std::optional<std::string_view> LineIdentifier(std::string_view text) {
  if (text.empty() || text.front() != '@') return std::nullopt;
  const std::size_t second = text.find('@', 1);
  if (second == std::string_view::npos) return std::nullopt;
  // "@I1@ INDI" has `second` at 3 and gives "I1"; "@@" gives an empty identifier, not nullopt.
  return text.substr(1, second - 1);
}

void EncodeIndexEntry(const IndexEntry& entry, std::span<char, kIndexEntrySize> bytes) {
  for (std::size_t i = 0; i < kIndexPositionSize; ++i) {
    // Lowest byte first whatever the machine's byte order: 0x1234 is stored as 34, 12, then zeros.
    bytes[i] = static_cast<char>((entry.position >> (8 * i)) & 0xFF);
  }
  std::copy(entry.key.begin(), entry.key.end(), bytes.begin() + kIndexPositionSize);
}

IndexEntry DecodeIndexEntry(std::span<const char, kIndexEntrySize> bytes) {
  IndexEntry entry;
  for (std::size_t i = 0; i < kIndexPositionSize; ++i) {
    entry.position |= SysPos{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  std::copy(bytes.begin() + kIndexPositionSize, bytes.end(), entry.key.begin());
  return entry;
}
