// The sorter on the real sample files: no line of any record is lost or changed, and sorting a
// sorted file changes nothing.
#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gedcom/buffered_file.h"
#include "sorter/records.h"
#include "sorter/sort_order.h"
#include "support/test_support.h"
#include "tool_runs.h"

using testing_support::ReadFile;
using testing_support::SamplePath;
using testing_support::SamplesDir;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The file's text as UTF-8: without a UTF-8 byte-order mark, and decoded from UTF-16 LE (the
// samples hold no characters beyond the first plane).
std::string Decoded(const std::string& bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
  if (bytes.rfind("\xFF\xFE", 0) != 0) return bytes;
  std::string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(bytes[i]) |
                          static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else if (unit < 0x800) {
      text += static_cast<char>(0xC0 | (unit >> 6));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (unit >> 12));
      text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return text;
}

// The records of a GEDCOM text, each as its lines in the form "level text", sorted: the
// multiset of records, whatever their order and line ends. Blank lines are skipped.
std::vector<std::string> RecordMultiset(const std::string& text) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t pos = line.find_first_not_of(' ');
    if (pos == std::string::npos) continue;
    const std::size_t digits = line.find_first_not_of("0123456789", pos);
    unsigned long level = 0;
    std::from_chars(line.data() + pos, line.data() + std::min(digits, line.size()), level);
    pos = line.find_first_not_of(' ', digits);
    const std::string normal =
        std::to_string(level) + " " + (pos == std::string::npos ? "" : line.substr(pos));
    if (normal.rfind("0 ", 0) == 0 || records.empty()) records.emplace_back();
    records.back() += normal + "\n";
  }
  std::sort(records.begin(), records.end());
  return records;
}

// The sort keys of the individuals of a sorted file, in file order.
std::vector<SortKey> IndividualKeys(const std::string& path) {
  std::unique_ptr<BufferedFile> file = OpenBufferedFile(path, true);
  std::vector<SortKey> keys;
  std::uint32_t level = NoLevel;
  std::string line;
  StartRecords(*file, &level, &line);
  for (;;) {
    RecordList record;
    bool atEnd = false;
    EXPECT_TRUE(ReadTopRecord(*file, &record, &level, &line, &atEnd));
    if (atEnd || !record) break;
    if (RecordTextContains(*record, "INDI")) keys.push_back(MakeSortKey(record.get()));
  }
  return keys;
}

TEST(OrdwinOnSamples, KeepsEveryRecordAndIsStable) {
  if (!SamplesDir()) GTEST_SKIP() << "no sample files";
  for (const char* sample : {"willis.ged", "willis-ansel.ged", "sample551-2.ged", "TGC551LF.ged",
                             "ANSEL.GED", "utf16le.ged", "utf8_crlf_bom.ged"}) {
    SCOPED_TRACE(sample);
    const std::optional<std::string> original = ReadFile(SamplePath(sample));
    ASSERT_TRUE(original.has_value());
    TempDir dir;
    WriteFile(dir.File("s.ged"), *original);
    const auto first = RunOrdwin(dir.Path(), {"s.ged"});
    ASSERT_EQ(first.exitStatus, 0) << first.standardOutput;
    const std::optional<std::string> sorted = ReadFile(dir.File("s.ged"));
    ASSERT_TRUE(sorted.has_value());
    EXPECT_EQ(RecordMultiset(*sorted), RecordMultiset(Decoded(*original)));

    const std::vector<SortKey> keys = IndividualKeys(dir.File("s.ged"));
    for (std::size_t i = 1; i < keys.size(); ++i) {
      EXPECT_LE(CompareSortKeys(keys[i - 1], keys[i]), 0) << "individual " << i;
    }

    const auto second = RunOrdwin(dir.Path(), {"s.ged"});
    ASSERT_EQ(second.exitStatus, 0) << second.standardOutput;
    EXPECT_EQ(ReadFile(dir.File("s.ged")), sorted);
  }
}

}  // namespace
