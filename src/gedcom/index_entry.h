// Entries of the record index file and the identifiers they are keyed by.
//
// An entry is 31 bytes: the GEDCOM file position of a record's level-0 line (8 bytes, unsigned,
// little-endian) and the record's identifier as key (23 bytes: the characters between the "@"
// signs, letters a to z in upper case, followed by 0 bytes when shorter). docs/index-file.md
// describes the file byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/bounded_text.h"
#include "foundation/wide_number.h"

inline constexpr std::size_t kIndexPositionSize = 8;
inline constexpr std::size_t kIndexKeySize = kIdentifierCapacity;
inline constexpr std::size_t kIndexEntrySize = kIndexPositionSize + kIndexKeySize;

using IndexKey = std::array<char, kIndexKeySize>;

struct IndexEntry {
  SysPos position = 0;
  IndexKey key{};
};

// The key of identifier `id`: the text up to its first 0 character, cut to kIndexKeySize
// characters, letters a to z turned into upper case, and every byte behind the text set to 0.
[[nodiscard]] IndexKey MakeIndexKey(std::string_view id);

// Compares two keys as unsigned bytes up to the terminating 0 (a key that fills its 23 bytes has
// none): negative, 0 or positive for a less than, equal to or greater than b. A key that is a
// prefix of the other sorts first. Bytes behind the terminating 0 are not looked at.
[[nodiscard]] int CompareIndexKeys(const IndexKey& a, const IndexKey& b);

// True when two identifiers name the same record: equal once both are cut to kIndexKeySize
// characters and letters a to z are compared as upper case.
[[nodiscard]] bool SameIdentifier(std::string_view a, std::string_view b);

// The identifier of a level-0 line text that begins with "@" and has a second "@" after it: the
// characters between the two signs (not cut). nullopt for any other text.
[[nodiscard]] std::optional<std::string_view> LineIdentifier(std::string_view text);

// Writes the entry's 31 bytes: the position little-endian, then the key as it is.
void EncodeIndexEntry(const IndexEntry& entry, std::span<char, kIndexEntrySize> bytes);

// Reads an entry from its 31 bytes; the key bytes are kept as stored.
[[nodiscard]] IndexEntry DecodeIndexEntry(std::span<const char, kIndexEntrySize> bytes);
