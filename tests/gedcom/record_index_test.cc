#include "gedcom/record_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "failing_reads.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/index_entry.h"
#include "gedgen_lib.h"
#include "index_checks.h"
#include "support/test_support.h"

using index_checks::ExpectIndexMatchesGedcom;
using index_checks::ReadIndexFile;
using index_checks::WalkHeadLines;
using testing_support::FailingReads;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::SamplePath;
using testing_support::TempDir;
using testing_support::WriteFile;

using namespace std::string_literals;

namespace {

std::string KeyText(const IndexKey& key) { return std::string(key.begin(), key.end()); }

std::string Padded(std::string key) {
  key.resize(kIndexKeySize, '\0');
  return key;
}

// The 31 bytes of an entry, written out by hand.
std::string EntryBytes(SysPos position, const std::string& key) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((position >> (8 * i)) & 0xFF));
  return bytes + Padded(key);
}

// The entries a scan of the file delivers, in file order.
std::vector<IndexEntry> ScanEntries(const std::string& path, IndexScanMethod method) {
  auto file = OpenBufferedFile(path, true);
  std::vector<IndexEntry> entries;
  EXPECT_TRUE(ScanRecordHeads(*file, method, [&entries](const IndexEntry& entry) {
    entries.push_back(entry);
    return true;
  }));
  return entries;
}

// The identifiers of the entries, each key up to its first 0 byte.
std::vector<std::string> Keys(const std::vector<IndexEntry>& entries) {
  std::vector<std::string> keys;
  for (const IndexEntry& entry : entries) keys.push_back(KeyText(entry.key).c_str());
  return keys;
}

void ExpectSameEntries(const std::vector<IndexEntry>& a, const std::vector<IndexEntry>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].position, b[i].position) << "entry " << i;
    EXPECT_EQ(KeyText(a[i].key), KeyText(b[i].key)) << "entry " << i;
  }
}

// Builds the index of `base`.GED with the given options; gives the index (its file open).
std::unique_ptr<RecordIndex> BuildWith(BufferedFile& gedcom, const std::string& base,
                                       const IndexBuildOptions& options) {
  auto index = OpenIndex(gedcom, base, options);
  EXPECT_TRUE(IsBufferedFileOpen(index->file.get()));
  return index;
}

// Every build configuration: the block scan and the line reader, one run in memory, and runs of
// one or three entries merged two at a time (several merge passes).
std::vector<IndexBuildOptions> AllBuildOptions() {
  return {
      {IndexSortLimits{}, IndexScanMethod::kAuto},
      {IndexSortLimits{}, IndexScanMethod::kLineReader},
      {IndexSortLimits{1, 2}, IndexScanMethod::kAuto},
      {IndexSortLimits{3, 2}, IndexScanMethod::kLineReader},
  };
}

TEST(IndexEntryTest, KeysAreCutUpperCasedAndPaddedWithZeros) {
  struct Case {
    std::string id;
    std::string key;
  };
  const Case cases[] = {
      {"i1", "I1"},
      {"I1", "I1"},
      {"aZ9_-\xE9", "AZ9_-\xE9"},  // only a to z change
      {std::string(22, 'x'), std::string(22, 'X')},
      {std::string(23, 'x'), std::string(23, 'X')},
      {std::string(24, 'x'), std::string(23, 'X')},
      {"a\0b"s, "A"},  // the text ends at a 0 character
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(KeyText(MakeIndexKey(c.id)), Padded(c.key));
  }
}

TEST(IndexEntryTest, KeysCompareAsUnsignedBytesUpToTheirEnd) {
  EXPECT_LT(CompareIndexKeys(MakeIndexKey("I1"), MakeIndexKey("I10")), 0);  // prefix first
  EXPECT_LT(CompareIndexKeys(MakeIndexKey("I10"), MakeIndexKey("I2")), 0);
  EXPECT_LT(CompareIndexKeys(MakeIndexKey("Z"), MakeIndexKey("\xE9")), 0);  // unsigned
  EXPECT_EQ(CompareIndexKeys(MakeIndexKey("i1"), MakeIndexKey("I1")), 0);
  // Bytes behind the terminating 0 of a stored key are not significant.
  IndexKey stored = MakeIndexKey("F1");
  stored[5] = 'Q';
  EXPECT_EQ(CompareIndexKeys(stored, MakeIndexKey("F1")), 0);

  EXPECT_TRUE(SameIdentifier("i12", "I12"));
  EXPECT_TRUE(SameIdentifier(std::string(23, 'a') + "1", std::string(23, 'A') + "2"));
  EXPECT_FALSE(SameIdentifier("I1", "I12"));
  EXPECT_FALSE(SameIdentifier("@I1@", "I1"));
}

TEST(IndexEntryTest, LineIdentifierNeedsBothSigns) {
  EXPECT_EQ(LineIdentifier("@I1@ INDI"), "I1");
  EXPECT_EQ(LineIdentifier("@@ INDI"), "");
  EXPECT_EQ(LineIdentifier("@I5 INDI"), std::nullopt);
  EXPECT_EQ(LineIdentifier("INDI @I1@"), std::nullopt);
  EXPECT_EQ(LineIdentifier(""), std::nullopt);
}

TEST(IndexEntryTest, EntriesAreLittleEndianPositionThenKey) {
  const IndexEntry entry{0x0102030405060708ull, MakeIndexKey("f1")};
  std::array<char, kIndexEntrySize> bytes{};
  EncodeIndexEntry(entry, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "\x08\x07\x06\x05\x04\x03\x02\x01"s + Padded("F1"));
  const IndexEntry back = DecodeIndexEntry(bytes);
  EXPECT_EQ(back.position, entry.position);
  EXPECT_EQ(KeyText(back.key), KeyText(entry.key));
}

class RecordIndexTest : public ::testing::Test {
 protected:
  // Writes `content` as x.GED and opens it; gives the file name.
  std::string WriteGedcom(const std::string& content) {
    const std::string path = dir_.File("x.GED");
    WriteFile(path, content);
    gedcom_ = OpenBufferedFile(path, true);
    return path;
  }
  std::string Base() const { return dir_.File("x"); }
  std::string IndexPath() const { return dir_.File("x.IDX"); }

  TempDir dir_;
  std::unique_ptr<BufferedFile> gedcom_;
};

TEST_F(RecordIndexTest, BuildWritesEveryIdentifiedRecordSortedByteForByte) {
  const std::string longId = "abcdefghijklmnopqrstuvwxyz";
  const std::string lines[] = {
      "0 HEAD\n",
      "1 CHAR UTF-8\n",
      "0 @N1@ NOTE a note\n",
      "0 @i1@ INDI\n",
      "1 NAME John /Smith/\n",
      "1 FAMS @F1@\n",
      "0 @F1@ FAM\n",
      "0 @I5 INDI\n",          // no second "@": not indexed
      "1 @X1@ NOTE deeper\n",  // not a level-0 line
      "0 @" + longId + "@ INDI\n",
      "0 TRLR\n",
  };
  std::string content;
  std::vector<SysPos> at;
  for (const std::string& line : lines) {
    at.push_back(content.size());
    content += line;
  }
  const std::string expected = EntryBytes(at[9], "ABCDEFGHIJKLMNOPQRSTUVW") +
                               EntryBytes(at[6], "F1") + EntryBytes(at[3], "I1") +
                               EntryBytes(at[2], "N1");
  WriteGedcom(content);
  for (const IndexBuildOptions& options : AllBuildOptions()) {
    SCOPED_TRACE(options.limits.runEntries);
    std::filesystem::remove(IndexPath());
    auto index = BuildWith(*gedcom_, Base(), options);
    EXPECT_EQ(index->entryCount, 4u);
    EXPECT_EQ(ReadFile(IndexPath()), expected);
    // Nothing but the GEDCOM file and its index is left in the directory.
    EXPECT_EQ(ListDirectory(dir_.Path()), (std::vector<std::string>{"x.GED", "x.IDX"}));
  }
}

TEST_F(RecordIndexTest, LookupFindsKeysWithoutRegardToLetterCase) {
  const std::string content = "0 HEAD\n0 @I1@ INDI\n1 NAME A\n0 @i2@ INDI\n0 @F1@ FAM\n0 TRLR\n";
  WriteGedcom(content);
  auto index = OpenIndex(*gedcom_, Base());
  struct Case {
    std::string key;
    std::string line;  // the line the lookup leads to; empty when it finds nothing
  };
  const Case cases[] = {
      {"i1", "@I1@ INDI"}, {"I1", "@I1@ INDI"}, {"I2", "@i2@ INDI"}, {"f1", "@F1@ FAM"},
      {"I3", ""},          {"I", ""},           {"@I1@", ""},        {"", ""},
  };
  std::string line;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    gedcom_->SetPosition(0);
    EXPECT_EQ(LookupRecord(*index, c.key), !c.line.empty());
    ReadGedcomLine(*gedcom_, &line);
    // A failed lookup leaves the position where it was.
    EXPECT_EQ(line, c.line.empty() ? "HEAD" : c.line);
  }
}

TEST_F(RecordIndexTest, IdentifiersEqualInTheirFirst23CharactersShareOneKey) {
  const std::string stem(23, 'P');
  WriteGedcom("0 @" + stem + "1@ INDI\n0 @" + stem + "2@ INDI\n");
  auto index = OpenIndex(*gedcom_, Base());
  EXPECT_EQ(Keys(ReadIndexFile(IndexPath())), (std::vector<std::string>{stem, stem}));
  ASSERT_TRUE(LookupRecord(*index, stem + "9"));
  std::string line;
  ReadGedcomLine(*gedcom_, &line);
  EXPECT_EQ(line.substr(0, 24), "@" + stem);
}

TEST_F(RecordIndexTest, FileWithoutIdentifiedRecordsGivesAnEmptyIndex) {
  WriteGedcom("0 HEAD\n1 CHAR ASCII\n0 TRLR\n");
  auto index = OpenIndex(*gedcom_, Base());
  EXPECT_EQ(ReadFile(IndexPath()), "");
  EXPECT_EQ(index->entryCount, 0u);
  EXPECT_FALSE(LookupRecord(*index, "I1"));
  EXPECT_FALSE(LookupRecord(*index, ""));
}

TEST_F(RecordIndexTest, IncompleteLastEntryOfADamagedIndexIsIgnored) {
  WriteGedcom("0 @A@ INDI\n0 @B@ INDI\n");
  WriteFile(IndexPath(), EntryBytes(0, "A") + EntryBytes(11, "B") + "\x01\x02\x03");
  auto index = OpenIndex(*gedcom_, Base());
  EXPECT_EQ(index->entryCount, 2u);
  EXPECT_TRUE(LookupRecord(*index, "B"));
  EXPECT_EQ(gedcom_->GetPosition(), 11u);
}

TEST_F(RecordIndexTest, DiscardDeletesTheFileAndTheNextLookupBuildsItAgain) {
  WriteGedcom("0 @A@ INDI\n");
  auto index = OpenIndex(*gedcom_, Base());
  DiscardIndex(*index);
  EXPECT_FALSE(std::filesystem::exists(IndexPath()));
  EXPECT_FALSE(IsBufferedFileOpen(index->file.get()));
  EXPECT_TRUE(LookupRecord(*index, "A"));
  EXPECT_EQ(ReadFile(IndexPath()), EntryBytes(0, "A"));
  CloseIndex(&index);
  EXPECT_EQ(index, nullptr);
  EXPECT_TRUE(std::filesystem::exists(IndexPath()));
}

TEST_F(RecordIndexTest, WithoutAWritableDirectoryThereIsNoIndexAndLookupsFail) {
  WriteGedcom("0 @A@ INDI\n");
  auto index = OpenIndex(*gedcom_, dir_.File("missing/x"));
  EXPECT_FALSE(IsBufferedFileOpen(index->file.get()));
  EXPECT_FALSE(LookupRecord(*index, "A"));
  EXPECT_EQ(ListDirectory(dir_.Path()), (std::vector<std::string>{"x.GED"}));
}

TEST_F(RecordIndexTest, IndexThatCannotBeRenamedIntoPlaceIsUsedAndLeavesNoTemporaryFile) {
  WriteGedcom("0 @B@ INDI\n0 @A@ INDI\n0 @C@ INDI\n0 @D@ INDI\n");
  // A directory in the index's place: the rename fails after runs were written and merged.
  std::filesystem::create_directory(IndexPath());
  RecordIndex index;
  index.gedcomFile = gedcom_.get();
  index.gedcomName = dir_.File("x.GED");
  index.name = IndexPath();
  index.options.limits = IndexSortLimits{1, 2};
  EXPECT_TRUE(BuildIndex(index));
  EXPECT_EQ(index.entryCount, 4u);
  EXPECT_TRUE(LookupRecord(index, "C"));
  EXPECT_EQ(gedcom_->GetPosition(), 22u);
  EXPECT_EQ(ListDirectory(dir_.Path()), (std::vector<std::string>{"x.GED", "x.IDX"}));
  EXPECT_TRUE(std::filesystem::is_directory(IndexPath()));
}

TEST_F(RecordIndexTest, SortsWithTinyRunsExactlyAsInMemory) {
  std::string content = "0 HEAD\n";
  // Keys in an order that needs sorting, with prefixes of each other and bytes above 127.
  for (int i = 0; i < 500; ++i) {
    const int n = (i * 7919) % 500;
    content += "0 @" + std::string(n % 3 == 0 ? "\xC3\xA9" : "I") + std::to_string(n) + "@ INDI\n";
    content += "1 NAME N" + std::to_string(n) + "\n";
  }
  WriteGedcom(content + "0 TRLR\n");
  std::optional<std::string> reference;
  for (const IndexBuildOptions& options : AllBuildOptions()) {
    SCOPED_TRACE(options.limits.runEntries);
    std::filesystem::remove(IndexPath());
    auto index = BuildWith(*gedcom_, Base(), options);
    EXPECT_EQ(index->entryCount, 500u);
    const std::optional<std::string> bytes = ReadFile(IndexPath());
    if (!reference) reference = bytes;
    EXPECT_EQ(bytes, reference);
  }
  ExpectIndexMatchesGedcom(IndexPath(), dir_.File("x.GED"));
}

TEST_F(RecordIndexTest, SorterMergesInSeveralPassesAndRemovesItsRuns) {
  IndexFileSorter sorter(dir_.File("runs"), IndexSortLimits{4, 3});
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) {
    const std::string id = "K" + std::to_string((i * 37) % 50);
    ASSERT_TRUE(sorter.Add(IndexEntry{static_cast<SysPos>(i), MakeIndexKey(id)}));
  }
  std::string name;
  std::uint64_t count = 0;
  ASSERT_TRUE(sorter.Finish(&name, &count));
  EXPECT_EQ(count, 50u);
  EXPECT_EQ(sorter.RunsWritten(), 13u);
  // Only the finished file is left; it belongs to the caller.
  EXPECT_EQ(ListDirectory(dir_.Path()),
            (std::vector<std::string>{std::filesystem::path(name).filename().string()}));
  const std::vector<IndexEntry> entries = ReadIndexFile(name);
  ASSERT_EQ(entries.size(), 50u);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_TRUE(IndexEntryLess(entries[i - 1], entries[i])) << i;
  }
}

// Lines whose reading has pitfalls: both scans must find exactly what the line reader reads.
TEST_F(RecordIndexTest, BlockScanFindsWhatTheLineReaderFinds) {
  const std::string longText(700, 'x');
  const std::string hugeLine(1 << 21, 'y');  // longer than the scan's block
  // Lines that put a line end on the last byte of the scan's first block (1 MiB) when they follow
  // "0 @A@ X\n1 " (10 bytes), or stand first in the file behind "1 " (2 bytes); the second of
  // them also on the last byte of the second block.
  const std::string toBoundary(std::size_t{1} << 20, 'z');
  const auto afterA = [&](std::size_t less) {
    return "0 @A@ X\n1 " + toBoundary.substr(11 + less);
  };
  const std::string first = "1 " + toBoundary.substr(3);
  const std::string firstTwo = "1 " + toBoundary + toBoundary.substr(3);
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"every line end",
       "0 @A@ INDI\r\n0 @B@ FAM\r0 @C@ X\n\r0 @D@ INDI\n0 @E@ X\r",
       {"A", "B", "C", "D", "E"}},
      {"cr ends a line in an identifier", "0 @A\rB@ X\n0 @C@ INDI\n", {"C"}},
      {"empty line in each form stops", "0 @A@ INDI\r\n\r\n0 @B@ INDI\r\n", {"A"}},
      {"empty cr line stops", "0 @A@ INDI\r\r0 @B@ INDI\r", {"A"}},
      {"empty lf cr line stops", "0 @A@ INDI\n\r\n\r0 @B@ INDI\n\r", {"A"}},
      {"cr lf then lone cr is an empty line", "0 @A@ INDI\r\n\r0 @B@ INDI\n", {"A"}},
      {"empty first line stops", "\r\n0 @A@ INDI\r\n", {}},
      {"levels and spaces",
       "  0   @A@ INDI\n00 @B@ X\n0@C@INDI\n1 @D@ X\n01 @E@ X\n",
       {"A", "B", "C"}},
      {"line without level is passed over", "0 @A@ INDI\nfree text\n0 @B@ INDI\n", {"A", "B"}},
      {"empty line stops", "0 @A@ INDI\n\n0 @B@ INDI\n", {"A"}},
      {"blank line stops", "0 @A@ INDI\n   \n0 @B@ INDI\n", {"A"}},
      {"level without text stops", "0 @A@ INDI\n1 \n0 @B@ INDI\n", {"A"}},
      {"level without text before cr lf stops", "0 @A@ INDI\r\n1 \r\n0 @B@ INDI\r\n", {"A"}},
      {"cr behind a level ends an empty line", "0 @A@ INDI\n1 \rx\n0 @B@ INDI\n", {"A"}},
      {"end mark stops", "0 @A@ INDI\n\x1A\n0 @B@ INDI\n", {"A"}},
      {"end mark as text stops", "0 @A@ INDI\n0 \x1Arest\n0 @B@ INDI\n", {"A"}},
      {"last line without line feed", "0 @A@ INDI\n0 @B@ INDI", {"A", "B"}},
      {"second sign beyond the line capacity", "0 @" + longText + "@ INDI\n0 @B@ INDI\n", {"B"}},
      {"long identifier cut", "0 @" + std::string(505, 'k') + "@\n", {std::string(23, 'K')}},
      {"line longer than a scan block",
       "0 @A@ " + hugeLine + "\n0 @" + hugeLine + "@\n0 @B@ INDI\n",
       {"A", "B"}},
      {"pair split across scan blocks", afterA(0) + "\r\n0 @B@ INDI\n", {"A", "B"}},
      {"lf cr split across scan blocks", afterA(0) + "\n\r0 @B@ INDI\n", {"A", "B"}},
      {"empty line split across scan blocks", afterA(0) + "\r\r0 @B@ INDI\n", {"A"}},
      {"empty line behind a pair at the end of a scan block",
       afterA(1) + "\r\n\r\n0 @B@ INDI\n",
       {"A"}},
      {"long line ending on a scan block's last byte", first + "\r\n0 @B@ INDI\n", {"B"}},
      {"long line ending on the second block's last byte", firstTwo + "\n\r0 @B@ INDI\n", {"B"}},
      {"empty line behind a long line", first + "\r\r0 @B@ INDI\n", {}},
      {"utf-8 mark",
       "\xEF\xBB\xBF"
       "0 @A@ INDI\n0 @B@ INDI\n",
       {"A", "B"}},
      {"nul character", "0 @A\0Z@ INDI\n\0 x\n0 @B@ INDI\n"s, {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteGedcom(c.content);
    const std::vector<IndexEntry> lines = ScanEntries(path, IndexScanMethod::kLineReader);
    EXPECT_EQ(Keys(lines), c.keys);
    ExpectSameEntries(ScanEntries(path, IndexScanMethod::kAuto), lines);
    // The positions are those at which the line reader read each line.
    const std::vector<index_checks::HeadLine> heads = WalkHeadLines(path);
    ASSERT_EQ(heads.size(), lines.size());
    for (std::size_t i = 0; i < heads.size(); ++i) EXPECT_EQ(lines[i].position, heads[i].position);
  }
}

// A few megabytes of lines of every shape and every line end, in random order, crossing the
// scan's blocks at random places: the block scan must agree with the line reader on every entry.
TEST_F(RecordIndexTest, BlockScanAgreesWithTheLineReaderOnRandomLines) {
  std::mt19937 random(7);
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const std::string shapes[] = {"1 NAME Anna /Berg/",
                                "2 DATE 12 MAR 1850",
                                "0 @I#@ INDI",
                                "0 @f#@ FAM",
                                "0 HEAD",
                                "10 DEEP",
                                "1 X",
                                "  0   @S#@ SOUR",
                                "0 @N# NOTE",
                                "0@T#@",
                                "1 x",
                                "00 @Z#@",
                                "3 " + std::string(600, 'p'),
                                "0 @" + std::string(30, 'L') + "#@ X",
                                "free text",
                                "1 @I#@ X",
                                "0 @@ NOTE",
                                "0 @#@"};
  std::string content;
  for (int line = 0; content.size() < (3u << 20); ++line) {
    std::string text = shapes[pick(std::size(shapes))];
    const std::size_t hash = text.find('#');
    if (hash != std::string::npos) text.replace(hash, 1, std::to_string(line));
    static const char* const kLineEnds[] = {"\n", "\r\n", "\r", "\n\r"};
    content += text + kLineEnds[pick(4)];
  }
  content += "0 @LAST@ INDI\n\n0 @AFTER@ INDI\n";
  const std::string path = WriteGedcom(content);
  const std::vector<IndexEntry> lines = ScanEntries(path, IndexScanMethod::kLineReader);
  EXPECT_GT(lines.size(), 20000u);
  EXPECT_EQ(Keys(lines).back(), "LAST");
  ExpectSameEntries(ScanEntries(path, IndexScanMethod::kAuto), lines);
}

TEST(RecordIndexSamplesTest, IndexOfEveryRealSampleMatchesItsFile) {
  if (!testing_support::SamplesDir()) GTEST_SKIP() << "no GEDCOM samples on this machine";
  for (const char* sample : {"willis.ged", "willis-ansel.ged", "sample551-2.ged", "TGC551LF.ged",
                             "ANSEL.GED", "utf16le.ged", "utf8_crlf_bom.ged"}) {
    SCOPED_TRACE(sample);
    const std::string path = SamplePath(sample);
    TempDir dir;
    auto gedcom = OpenBufferedFile(path, true);
    std::optional<std::string> reference;
    for (const IndexBuildOptions& options : AllBuildOptions()) {
      RecordIndex index;
      index.gedcomFile = gedcom.get();
      index.gedcomName = path;
      index.name = dir.File("x.IDX");
      index.options = options;
      ASSERT_TRUE(BuildIndex(index));
      const std::optional<std::string> bytes = ReadFile(index.name);
      if (!reference) reference = bytes;
      EXPECT_EQ(bytes, reference);
    }
    ExpectIndexMatchesGedcom(dir.File("x.IDX"), path);
  }
}

TEST(RecordIndexGeneratedTest, EveryRecordOfAMegabyteUtf16FileIsFoundOnItsOwnLine) {
  TempDir dir;
  const std::string path = dir.File("big.GED");
  {
    ScopedFile file(CreateFile(path));
    ASSERT_TRUE(file.IsOpen());
    OutputSink out(file.Get());
    GedgenOptions options;
    options.individuals = 4000;
    options.charset = GedgenCharset::kUtf16Le;
    WriteSyntheticGedcom(options, out);
    ASSERT_TRUE(out.Finish());
  }
  ASSERT_GT(std::filesystem::file_size(path), 3u << 20);
  auto gedcom = OpenBufferedFile(path, true);
  ASSERT_EQ(gedcom->Encoding(), StreamEncoding::Utf16);
  // Small runs, so that the merge has real work to do.
  IndexBuildOptions options;
  options.limits = IndexSortLimits{1000, 3};
  auto index = OpenIndex(*gedcom, dir.File("big"), options);
  ExpectIndexMatchesGedcom(dir.File("big.IDX"), path);

  std::string line;
  const std::vector<index_checks::HeadLine> heads = WalkHeadLines(path);
  ASSERT_GT(heads.size(), 4000u);
  // The first searches read the index file and the later ones use its copy in memory; then, with
  // the copy limited below the file's size (as a program bounding its memory does), every search
  // reads. Each way finds every record, and keys between and beyond them find nothing.
  ASSERT_TRUE(index->entries.empty());
  for (const bool inMemory : {true, false}) {
    SCOPED_TRACE(inMemory ? "in memory" : "read");
    LimitIndexInMemory(*index, inMemory ? UINT64_MAX : kIndexEntrySize * heads.size() / 2);
    if (!inMemory) ASSERT_TRUE(index->entries.empty());
    for (const index_checks::HeadLine& head : heads) {
      ASSERT_TRUE(LookupRecord(*index, head.id)) << head.id;
      ASSERT_EQ(gedcom->GetPosition(), head.position) << head.id;
      ASSERT_EQ(ReadGedcomLine(*gedcom, &line), 0u);
      ASSERT_EQ(LineIdentifier(line), head.id);
      for (const std::string& absent : {head.id + "0X", std::string("0") + head.id}) {
        gedcom->SetPosition(0);
        ASSERT_FALSE(LookupRecord(*index, absent)) << absent;
        ASSERT_EQ(gedcom->GetPosition(), 0u) << absent;
      }
    }
    ASSERT_EQ(!index->entries.empty(), inMemory);
  }

  // The limit holds for the index that a rebuild puts in place.
  ASSERT_TRUE(BuildIndex(*index));
  EXPECT_TRUE(index->entries.empty());
  ASSERT_TRUE(LookupRecord(*index, heads.back().id));
  EXPECT_EQ(gedcom->GetPosition(), heads.back().position);

  // A search that cannot read the index file finds nothing and no longer takes the index for
  // current, so that the caller searches the GEDCOM file instead of trusting the absence.
  auto reopened = OpenIndex(*gedcom, dir.File("big"), options);
  ASSERT_TRUE(reopened->current);
  {
    const FailingReads failing(0);
    EXPECT_FALSE(LookupRecord(*reopened, heads[heads.size() / 2].id));
  }
  EXPECT_FALSE(reopened->current);
}

}  // namespace
