/*
 * Pins down the order in which individuals are sorted, from the name taken out of one record up to
 * whole files sorted on disk. A plain bubble sort driven by CompareRecords serves as the
 * reference: random tables with many equal keys are written out, sorted by SortInMemory or
 * SortDatabase, and the resulting bytes compared with the bubble-sorted table. Since the ids in a
 * random table are all different, that comparison also shows whether records with equal names kept
 * their input order. The tests that touch files run in a fresh working directory, because they
 * name their files relative to it.
 */
#include "sorter/sort_order.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/file_ops.h"
#include "gedcom/buffered_file.h"
#include "sorter/keyed_records.h"
#include "sorter/records.h"
#include "sorter/sorter.h"
#include "support/test_support.h"
#include "support/working_directory.h"

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// A record "@id@ INDI" whose children have the given texts.
RecordList MakeRecord(const std::string& id, const std::vector<std::string>& children) {
  auto record = std::make_unique<RecordNode>("@" + id + "@ INDI");
  // Points at the empty link where the next child goes: first the record's own child list, then
  // the last child's next. The children keep the order given without a walk along the list.
  RecordList* tail = &record->children;
  for (const std::string& text : children) {
    *tail = std::make_unique<RecordNode>(text);
    tail = &(*tail)->next;
  }
  return record;
}

// NAME is looked for anywhere in a child's text, so "_NAMESAKE Ann /Ames/" wins over the later
// real NAME line and yields what follows the match, "SAKE Ann /Ames/". The surname starts after
// the first slash; inner slashes stay in it, and without a closing slash it runs to the end.
// Blanks around the whole name go, those inside it stay.
TEST(GetSortName, TakesTheFirstChildContainingNAME) {
  struct Case {
    std::vector<std::string> children;
    const char* surname;
    const char* fullName;
  };
  const Case cases[] = {
      {{"NAME John /Smith/"}, "Smith", "John /Smith/"},
      {{"NAME Mary /van Dyke"}, "van Dyke", "Mary /van Dyke"},
      {{"NAME Prince John"}, "", "Prince John"},
      {{"SEX M", "NAME   a  /b/   ", "NAME c /d/"}, "b", "a  /b/"},
      {{"NAME /x/y/z/"}, "x/y/z", "/x/y/z/"},
      {{"NAME //"}, "", "//"},
      {{"NAME"}, "", ""},
      {{"SEX M"}, "", ""},
      {{"_NAMESAKE Ann /Ames/", "NAME Bob /Bell/"}, "Ames", "SAKE Ann /Ames/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullName);
    const RecordList record = MakeRecord("I1", c.children);
    // Both outputs start with a wrong value, so the cases with an empty name prove that they are
    // cleared and not merely left alone.
    std::string surname = "stale", fullName = "stale";
    EXPECT_TRUE(GetSortName(record.get(), &surname, &fullName));
    EXPECT_EQ(surname, c.surname);
    EXPECT_EQ(fullName, c.fullName);
  }
  std::string surname, fullName;
  // A null record is a failure, whereas a record without any NAME line succeeds with two empty
  // strings.
  EXPECT_FALSE(GetSortName(nullptr, &surname, &fullName));
}

// The surname decides first: John /Smith/ comes before Adam /Smithson/ although Adam precedes
// John. The whole name counts when the surnames are equal, as with the two spellings of la Cruz.
TEST(CompareRecords, SurnameThenWholeNameWithoutSurnamesLast) {
  struct Case {
    const char* a;  // NAME values; "-" for a record without NAME line
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"de /la Cruz/", "Ann /LA CRUZ/", 1},  // equal surnames: 'ANN /LA CRUZ/' first
      {"John /Smith/", "Adam /Smithson/", -1},
      {"Zed /Adams/", "Amy /Brown/", -1},
      {"Amy /Brown/", "Prince John", -1},  // an empty surname sorts last
      {"Prince John", "Amy", 1},
      {"-", "Amy", -1},  // no NAME counts as the empty name
      {"Prince John", "Prince John", 0},
      {"Eve /\xC3\x84rger/", "Eve /Zorn/", 1},  // bytes beyond ASCII after the letters
      {"Eve /\xC3\xA9/", "Eve /\xC3\x89/", 1},  // only a to z are folded
      {"a /b/", "A /B/", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto children = [](const char* name) {
      return std::string(name) == "-" ? std::vector<std::string>{"SEX F"}
                                      : std::vector<std::string>{"NAME " + std::string(name)};
    };
    const RecordList a = MakeRecord("A", children(c.a));
    const RecordList b = MakeRecord("B", children(c.b));
    EXPECT_EQ(CompareRecords(a.get(), b.get()), c.expected);
    // Swapping the arguments must flip the sign, or the outcome of a sort would depend on which
    // neighbour is passed first. The results are exactly -1, 0 and 1, and BubbleSortRecords relies
    // on that by testing for 1.
    EXPECT_EQ(CompareRecords(b.get(), a.get()), -c.expected);
  }
  const RecordList some = MakeRecord("A", {});
  // A null record sorts after a real one, even after one that has no children at all.
  EXPECT_EQ(CompareRecords(some.get(), nullptr), -1);
  EXPECT_EQ(CompareRecords(nullptr, some.get()), 1);
  EXPECT_EQ(CompareRecords(nullptr, nullptr), 0);
}

// The reference order: neighbours are swapped only when the first sorts after the second, until
// a pass swaps nothing.
void BubbleSortRecords(std::vector<RecordList>& table) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    // The bound is i + 1 < size() because size() - 1 would wrap round for an empty table, which
    // the count of 0 below passes in.
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
      // Equal records compare as 0 and stay where they are, which makes the result stable.
      // Swapping them too would set swapped in every pass and the loop would not end.
      if (CompareRecords(table[i].get(), table[i + 1].get()) == 1) {
        std::swap(table[i], table[i + 1]);
        swapped = true;
      }
    }
  }
}

// Random individuals from a small pool of names, so that many keys are equal.
std::vector<RecordList> RandomIndividuals(std::size_t count, unsigned seed) {
  // Several entries share a key: the two spellings of John /Smith/ differ only in case, and a bare
  // NAME gives the same empty name as a record without NAME.
  const std::vector<std::string> names = {"NAME John /Smith/",
                                          "NAME john /SMITH/",
                                          "NAME Ann /Smith/",
                                          "NAME de /la Cruz/",
                                          "NAME Ann /LA CRUZ/",
                                          "NAME Prince John",
                                          "NAME Mary /van Dyke",
                                          "NAME /Smith/",
                                          "NAME",
                                          "SEX M",
                                          "NAME Eve /\xC3\x84rger/"};
  // The generator's sequence is fixed by the C++ standard and the pick is a plain remainder, so a
  // seed gives the same table on each run and a failure can be repeated.
  std::mt19937 random(seed);
  std::vector<RecordList> table;
  for (std::size_t i = 0; i < count; ++i) {
    table.push_back(MakeRecord("I" + std::to_string(i), {names[random() % names.size()]}));
  }
  return table;
}

std::string WriteAll(const std::vector<RecordList>& table) {
  std::string text;
  OutputSink out(&text);
  for (const RecordList& record : table) WriteRecord(out, *record);
  return text;
}

// The records in the keyed form of the sorter's temporary files.
std::string WriteAllKeyed(const std::vector<RecordList>& table) {
  std::string bytes;
  OutputSink out(&bytes);
  for (const RecordList& record : table) {
    // Each record is rendered to a string of its own first, because WriteKeyedRecord takes the key
    // and the finished text together.
    std::string text;
    OutputSink textOut(&text);
    WriteRecord(textOut, *record);
    WriteKeyedRecord(out, MakeSortKey(record.get()), text);
  }
  return bytes;
}

TEST_F(InWorkingDirectory, KeyedRecordsReadBackWithTheKeysOfTheirTrees) {
  std::vector<RecordList> records = RandomIndividuals(40, 3);
  // A NAME deeper down or in the record's own line does not count.
  records.push_back(MakeRecord("I NAME /Own/", {"SEX M"}));
  records.back()->children->children = std::make_unique<RecordNode>("NAME Deep /Down/");
  records.push_back(MakeRecord("I9", {"BIRT", "NAME Late /Last/"}));
  records.front()->children->children = std::make_unique<RecordNode>("NAME Deep /Down/");
  // Large enough that records straddle the reader's blocks.
  records.push_back(MakeRecord("I10", {"NAME Long /Note/", "NOTE " + std::string(500, 'x')}));
  for (int i = 0; i < 3000; ++i) records.push_back(MakeRecord("B" + std::to_string(i), {"NAME b"}));
  const std::string bytes = WriteAllKeyed(records);
  WriteFile("keyed", bytes);

  KeyedRecordReader reader;
  ASSERT_TRUE(reader.Open("keyed"));
  for (const RecordList& record : records) {
    std::string text;
    OutputSink out(&text);
    WriteRecord(out, *record);
    SCOPED_TRACE(text);
    // atEnd starts as the opposite of the value expected, here and after the loop, so a reader
    // that forgets to set it is caught.
    bool atEnd = true;
    ASSERT_TRUE(reader.Next(&atEnd));
    ASSERT_FALSE(atEnd);
    const SortKey expected = MakeSortKey(record.get());
    EXPECT_EQ(reader.Current().surname, expected.surname);
    EXPECT_EQ(reader.Current().fullName, expected.fullName);
    EXPECT_EQ(reader.Current().text, text);
  }
  bool atEnd = false;
  // A regular end is reported as success with atEnd set; the cut files below must give false
  // instead.
  EXPECT_TRUE(reader.Next(&atEnd));
  EXPECT_TRUE(atEnd);

  // A file cut inside a record (in its header or in its text) is a failure, not an end.
  for (const std::size_t cut : {bytes.size() - 1, std::size_t{7}}) {
    SCOPED_TRACE(cut);
    WriteFile("cut", bytes.substr(0, cut));
    KeyedRecordReader cutReader;
    ASSERT_TRUE(cutReader.Open("cut"));
    bool ok = true;
    atEnd = false;
    while (ok && !atEnd) ok = cutReader.Next(&atEnd);
    // A reader that took the cut for a regular end would leave the loop with ok still true.
    EXPECT_FALSE(ok);
  }
  KeyedRecordReader missing;
  EXPECT_FALSE(missing.Open("KEYED"));  // names of its own files are taken exactly
}

// The counts run from an empty file to a table filled to kSortTableSize, and each count is also
// the seed.
TEST_F(InWorkingDirectory, SortInMemoryOrdersExactlyAsTheBubbleSort) {
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{57}, kSortTableSize}) {
    SCOPED_TRACE(count);
    std::vector<RecordList> table = RandomIndividuals(count, static_cast<unsigned>(count));
    // The file has to be written before the reference sort, which reorders the same table in
    // place.
    WriteFile("unsorted", WriteAllKeyed(table));
    BubbleSortRecords(table);

    std::string transcript;
    OutputSink out(&transcript);
    SortRun run(out);
    std::string name = "unsorted";
    ASSERT_TRUE(SortInMemory(run, name, static_cast<std::uint32_t>(count), RecordForm::kNormal))
        << transcript;
    // Without records no new file is made, so name still refers to the input. Otherwise name is
    // changed to that of the sorted file.
    if (count == 0) {
      EXPECT_EQ(name, "unsorted");
      EXPECT_EQ(transcript, "unsorted (0)  -->  unsorted (0)\r\n");
      continue;
    }
    EXPECT_EQ(name, "00000000");
    EXPECT_EQ(transcript, "unsorted (" + std::to_string(count) + ")  -->  00000000 (" +
                              std::to_string(count) + ")\r\n");
    // With kNormal the records come out as plain text without their keys, hence WriteAll and not
    // WriteAllKeyed.
    EXPECT_EQ(ReadFile(name), WriteAll(table));
    EXPECT_FALSE(ReadFile("unsorted").has_value());
    // The next count expects the name 00000000 again, so this round's file is cleared away first.
    std::remove(name.c_str());
  }
}

// Both directions of a wrong count are tried: 5 records where 3 were announced, and 3 where 5
// were. The last case holds one record more than the table has room for.
TEST_F(InWorkingDirectory, SortInMemoryRefusesAFileWithOtherCountsAndNeverOverfills) {
  struct Case {
    std::size_t held;
    std::uint32_t expected;
  };
  for (const Case c : {Case{5, 3}, Case{3, 5}, Case{kSortTableSize + 1, kSortTableSize}}) {
    SCOPED_TRACE(c.held);
    WriteFile("unsorted", WriteAllKeyed(RandomIndividuals(c.held, 7)));
    std::string transcript;
    OutputSink out(&transcript);
    SortRun run(out);
    std::string name = "unsorted";
    EXPECT_FALSE(SortInMemory(run, name, c.expected, RecordForm::kKeyed));
    const std::string n = std::to_string(c.expected);
    EXPECT_EQ(transcript,
              "unsorted (" + n +
                  ")  -->  \r\n>> CHECKCOUNT MISMATCH\r\nERROR: unsorted does not hold the " + n +
                  " records it should\r\n");
    EXPECT_TRUE(ReadFile("unsorted").has_value());  // nothing was deleted or made
    EXPECT_TRUE(run.temps.Live().empty());
  }
}

// The sorter makes its temporary files by their own names: however many it makes, it never reads
// the listing of a folder full of other files (which would cost time with every file there).
TEST_F(InWorkingDirectory, ASortAmongManyOtherFilesNeverReadsTheFolder) {
  for (int i = 0; i < 200; ++i) WriteFile("other-" + std::to_string(i) + ".txt", "");
  // Three times what one table holds, so a single in-memory pass cannot do the whole sort.
  std::vector<RecordList> table = RandomIndividuals(3 * kSortTableSize, 11);
  WriteFile("crowd.ged", "0 HEAD\r\n" + WriteAll(table) + "0 TRLR\r\n");
  BubbleSortRecords(table);

  // Earlier tests in the same process may have raised the counter, so its change is checked and
  // not its value.
  const std::uint64_t scansBefore = GetFolderListingCounters().scans;
  std::string transcript;
  OutputSink out(&transcript);
  ASSERT_EQ(SortDatabase("crowd.ged", out), SortOutcome::kSorted) << transcript;
  EXPECT_EQ(GetFolderListingCounters().scans, scansBefore);
  EXPECT_EQ(ReadFile("crowd.ged"), "0 HEAD\r\n" + WriteAll(table) + "0 TRLR\r\n");
  // The 200 other files and crowd.ged itself: no temporary file is left over.
  EXPECT_EQ(testing_support::ListDirectory(".").size(), 201u);
}

}  // namespace
