/*
 * Holds a record index to its GEDCOM file by deriving the expected entries a second way and
 * comparing. One walk collects the position and identifier of the head lines, another function
 * decodes the index file into entries, and the last check pairs the two lists by position, then
 * tests the key order and finally seeks to each stored position. A failed ASSERT leaves only that
 * check, so the calling test runs on.
 */
#include "index_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "gedcom/buffered_file.h"
#include "gedcom/gedcom_lines.h"
#include "support/test_support.h"

namespace index_checks {

std::vector<HeadLine> WalkHeadLines(const std::string& gedcomPath) {
  std::vector<HeadLine> heads;
  auto file = OpenBufferedFile(gedcomPath, true);
  EXPECT_TRUE(IsBufferedFileOpen(file.get())) << gedcomPath;
  std::string line;
  for (;;) {
    // Taken before the read, which moves the file on to the next line.
    const SysPos position = file->GetPosition();
    const std::uint32_t level = ReadGedcomLine(*file, &line);
    if (line.empty() || line[0] == kEndOfFileMark) break;
    if (level != 0 || line[0] != '@') continue;
    // The search starts behind the opening "@": for "@I1@ INDI" it finds 3, and the two characters
    // from 1 on give "I1".
    const std::size_t second = line.find('@', 1);
    if (second != std::string::npos) heads.push_back({position, line.substr(1, second - 1)});
  }
  return heads;
}

std::vector<IndexEntry> ReadIndexFile(const std::string& indexPath) {
  const std::optional<std::string> bytes = testing_support::ReadFile(indexPath);
  EXPECT_TRUE(bytes.has_value()) << indexPath;
  if (!bytes) return {};
  EXPECT_EQ(bytes->size() % kIndexEntrySize, 0u) << indexPath;
  std::vector<IndexEntry> entries;
  // A partial entry at the end has already failed the test above and is not decoded.
  for (std::size_t at = 0; at + kIndexEntrySize <= bytes->size(); at += kIndexEntrySize) {
    entries.push_back(DecodeIndexEntry(
        std::span<const char, kIndexEntrySize>(bytes->data() + at, kIndexEntrySize)));
  }
  return entries;
}

void ExpectIndexMatchesGedcom(const std::string& indexPath, const std::string& gedcomPath) {
  SCOPED_TRACE(gedcomPath);
  const std::vector<IndexEntry> entries = ReadIndexFile(indexPath);
  std::vector<HeadLine> heads = WalkHeadLines(gedcomPath);
  // The loop below indexes both lists with one counter, so it relies on equal sizes.
  ASSERT_EQ(entries.size(), heads.size());

  // Every entry is where its head line is, with that line's key.
  std::sort(heads.begin(), heads.end(),
            [](const HeadLine& a, const HeadLine& b) { return a.position < b.position; });
  // Sorted as a copy, because the order check further down needs the entries in file order.
  std::vector<IndexEntry> byPosition = entries;
  std::sort(byPosition.begin(), byPosition.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return a.position < b.position; });
  for (std::size_t i = 0; i < heads.size(); ++i) {
    ASSERT_EQ(byPosition[i].position, heads[i].position) << heads[i].id;
    // The key ends at the first 0 byte; without one, find gives npos and the minimum keeps the
    // whole identifier.
    std::string key(heads[i].id.substr(0, std::min(heads[i].id.find('\0'), heads[i].id.size())));
    key.resize(std::min<std::size_t>(key.size(), kIndexKeySize));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    key.resize(kIndexKeySize, '\0');
    ASSERT_EQ(std::string(byPosition[i].key.begin(), byPosition[i].key.end()), key);
  }

  // Sorted by key as unsigned bytes (memcmp compares unsigned; the bytes behind each key's end
  // are 0, as checked above).
  for (std::size_t i = 1; i < entries.size(); ++i) {
    // Equal neighbours pass, so records may share a key.
    ASSERT_LE(std::memcmp(entries[i - 1].key.data(), entries[i].key.data(), kIndexKeySize), 0)
        << "entry " << i << " sorts before entry " << i - 1;
  }

  // The stored positions lead the line reader to the indexed lines.
  auto file = OpenBufferedFile(gedcomPath, true);
  std::string line;
  for (const IndexEntry& entry : entries) {
    file->SetPosition(entry.position);
    ASSERT_EQ(ReadGedcomLine(*file, &line), 0u) << "position " << entry.position;
    ASSERT_EQ(line.front(), '@');
  }
}

}  // namespace index_checks
