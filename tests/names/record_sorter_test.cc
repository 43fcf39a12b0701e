// The sort of the name index build: key order, records of equal keys in the order they were
// added, however many runs and merge passes the memory makes; no file left behind; a run that
// cannot be written fails the sort.
#include "names/record_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

using testing_support::ListDirectory;
using testing_support::TempDir;

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

Records Sorted(RecordSorter& sorter, bool* finished) {
  Records out;
  *finished = sorter.Finish([&out](std::string_view key, std::string_view payload) {
    out.emplace_back(key, payload);
    return true;
  });
  return out;
}

TEST(RecordSorter, GivesKeyOrderAndKeepsTheOrderOfEqualKeys) {
  // Keys of few distinct values (many equal ones, some the start of others, bytes above 0x7F);
  // the payload tells the records apart.
  std::mt19937 random(7);
  Records records;
  for (int i = 0; i < 3000; ++i) {
    std::string key(random() % 4, '\0');
    for (char& c : key) c = "ab\xE9\0"[random() % 4];
    records.emplace_back(key, std::to_string(i) + std::string(random() % 40, 'p'));
  }
  Records expected = records;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const SortLimits limits : {SortLimits{}, SortLimits{4096, 2}, SortLimits{4096, 32}}) {
    SCOPED_TRACE(limits.memoryBytes);
    SCOPED_TRACE(limits.mergeFanIn);
    TempDir dir;
    bool finished = false;
    {
      RecordSorter sorter(dir.File("x.NDX.1"), limits);
      for (const auto& [key, payload] : records) ASSERT_TRUE(sorter.Add(key, payload));
      EXPECT_EQ(Sorted(sorter, &finished), expected);
      EXPECT_EQ(sorter.RunsWritten() > 0, limits.memoryBytes == 4096);
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(ListDirectory(dir.Path()).empty());
  }
  // Without a place for files every record stays in memory.
  RecordSorter inMemory("", SortLimits{4096, 2});
  for (const auto& [key, payload] : records) ASSERT_TRUE(inMemory.Add(key, payload));
  bool finished = false;
  EXPECT_EQ(Sorted(inMemory, &finished), expected);
  EXPECT_TRUE(finished);
  EXPECT_EQ(inMemory.RunsWritten(), 0u);
}

TEST(RecordSorter, FailsWhenARunCannotBeWritten) {
  TempDir dir;
  RecordSorter sorter(dir.File("missing/x.NDX.1"), SortLimits{4096, 2});
  bool added = true;
  for (int i = 0; i < 1000 && added; ++i) added = sorter.Add("key", std::string(100, 'p'));
  EXPECT_FALSE(added);
  EXPECT_FALSE(sorter.Add("key", "p"));
  bool finished = true;
  Sorted(sorter, &finished);
  EXPECT_FALSE(finished);
}

}  // namespace
