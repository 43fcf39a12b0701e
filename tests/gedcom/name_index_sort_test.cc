// Tests of the sort of the name index: records come out in key order (bytes as unsigned values,
// a key that is the start of another first), equal keys in the order they were added, whether
// they stay in memory or go through runs, and however they were added.
#include "gedcom/name_index_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::ListDirectory;
using testing_support::TempDir;

// A record as the test adds it: its key and the number it was added as, its payload.
struct Record {
  std::string key;
  std::uint32_t number = 0;
};

std::string NumberBytes(std::uint32_t number) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &number, 4);
  return bytes;
}

// Keys that the sort can get wrong: long shared prefixes (beyond the 32 bytes a sort entry
// holds, and ending just before or after them), keys that are the start of others, equal keys,
// and bytes of every kind (0, the ends of ASCII, 0x80 and 0xFF).
std::vector<Record> TrickyRecords(std::size_t count, std::uint32_t seed) {
  const std::string prefixes[] = {
      "",
      std::string(1, '\0'),
      std::string("\0S\0SMITH\0JOHN\0", 14),
      std::string(31, 'A'),
      std::string(32, 'A'),
      std::string(33, 'A'),
      std::string(40, '\xFF'),
      std::string(30, 'A') + std::string(1, '\0'),
  };
  const char tailBytes[] = {'\0', '\x01', 'A', 'B', '\x7F', '\x80', '\xFE', '\xFF'};
  std::mt19937 random(seed);
  std::vector<Record> records;
  for (std::size_t i = 0; i < count; ++i) {
    Record record;
    record.key = prefixes[random() % std::size(prefixes)];
    const std::size_t tail = random() % 6;
    for (std::size_t j = 0; j < tail; ++j) record.key += tailBytes[random() % std::size(tailBytes)];
    record.number = static_cast<std::uint32_t>(i);
    records.push_back(std::move(record));
  }
  return records;
}

TEST(NameRecordSorter, GivesKeyOrderAndKeepsTheOrderOfEqualKeys) {
  struct Case {
    const char* what;
    std::size_t records;
    std::size_t memoryBytes;
    std::size_t mergeFanIn;
  };
  const Case cases[] = {
      // One block: the first splits of the items are too large for the scratch array.
      {"in memory", 30000, 32 * 1024 * 1024, 32},
      {"runs of a few thousand", 20000, 256 * 1024, 4},
      {"tiny runs merged in passes", 3000, 4096, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    std::vector<Record> records = TrickyRecords(c.records, 17);
    {
      NameRecordSorter sorter(dir.File("x.run"), {c.memoryBytes, c.mergeFanIn});
      for (const Record& record : records) {
        const std::string payload = NumberBytes(record.number);
        if (record.number % 2 == 0) {
          ASSERT_TRUE(sorter.Add(record.key, payload));
          continue;
        }
        // Written in place, in room larger than the record.
        const std::span<char> room = sorter.BeginRecord(record.key.size() + payload.size() + 9);
        ASSERT_GE(room.size(), record.key.size() + payload.size());
        std::copy(record.key.begin(), record.key.end(), room.data());
        std::copy(payload.begin(), payload.end(), room.data() + record.key.size());
        sorter.EndRecord(record.key.size(), payload.size());
      }
      std::vector<Record> sorted;
      ASSERT_TRUE(sorter.Finish([&sorted](std::string_view key, std::string_view payload) {
        EXPECT_EQ(payload.size(), 4u);
        Record record{std::string(key)};
        std::memcpy(&record.number, payload.data(), std::min<std::size_t>(payload.size(), 4));
        sorted.push_back(std::move(record));
        return true;
      }));
      if (c.memoryBytes < 1024 * 1024) {
        EXPECT_GT(sorter.RunsWritten(), 1u);
      } else {
        EXPECT_EQ(sorter.RunsWritten(), 0u);
      }
      // std::string compares its bytes as unsigned values.
      std::stable_sort(records.begin(), records.end(),
                       [](const Record& a, const Record& b) { return a.key < b.key; });
      ASSERT_EQ(sorted.size(), records.size());
      for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(sorted[i].key, records[i].key) << "at " << i;
        ASSERT_EQ(sorted[i].number, records[i].number) << "at " << i;
      }
    }
    EXPECT_TRUE(ListDirectory(dir.Path()).empty());  // no run file is left behind
  }
}

// Keeps the runs a sorter hands out, each as it came, and can fail at a given record.
class RunCollector final : public SortedRunConsumer {
 public:
  struct Run {
    std::size_t announcedCount = 0;
    std::uint64_t announcedPayloadBytes = 0;
    std::vector<Record> records;
    std::uint64_t payloadBytes = 0;
    bool ended = false;
  };

  bool BeginRun(std::size_t count, std::uint64_t payloadBytes) override {
    Run run;
    run.announcedCount = count;
    run.announcedPayloadBytes = payloadBytes;
    runs.push_back(std::move(run));
    return true;
  }
  bool Take(std::string_view key, std::string_view payload) override {
    if (++taken == failAt) return false;
    Record record{std::string(key)};
    std::memcpy(&record.number, payload.data(), std::min<std::size_t>(payload.size(), 4));
    runs.back().records.push_back(std::move(record));
    runs.back().payloadBytes += payload.size();
    return true;
  }
  bool EndRun() override {
    runs.back().ended = true;
    return true;
  }

  std::vector<Run> runs;
  std::size_t taken = 0;
  std::size_t failAt = 0;  // 0: never
};

TEST(NameRecordSorter, HandsEachFullBatchOutSortedInsteadOfWritingRuns) {
  for (const std::size_t memory :
       {std::size_t{4096}, std::size_t{64 * 1024}, std::size_t{1} << 24}) {
    SCOPED_TRACE(memory);
    const TempDir dir;
    const std::vector<Record> records = TrickyRecords(5000, 29);
    RunCollector collector;
    {
      NameRecordSorter sorter(dir.File("x.run"), {memory, 2});
      sorter.HandRunsTo(&collector);
      for (const Record& record : records) {
        ASSERT_TRUE(sorter.Add(record.key, NumberBytes(record.number)));
      }
      ASSERT_TRUE(sorter.HandOutBatch());
      EXPECT_EQ(sorter.RunsWritten(), 0u);
      EXPECT_TRUE(ListDirectory(dir.Path()).empty());  // no run file at all
    }
    if (memory == std::size_t{1} << 24) {
      EXPECT_EQ(collector.runs.size(), 1u);
    } else {
      EXPECT_GT(collector.runs.size(), 3u);
    }
    // The runs are the batches in the order the records came, each whole and announced as it
    // is, each in key order with equal keys in the order they came.
    std::uint32_t nextNumber = 0;
    for (RunCollector::Run& run : collector.runs) {
      EXPECT_TRUE(run.ended);
      ASSERT_EQ(run.records.size(), run.announcedCount);
      EXPECT_EQ(run.payloadBytes, run.announcedPayloadBytes);
      std::vector<Record> expected(
          records.begin() + nextNumber,
          records.begin() + nextNumber + static_cast<std::ptrdiff_t>(run.records.size()));
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Record& a, const Record& b) { return a.key < b.key; });
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(run.records[i].key, expected[i].key) << "at " << i;
        ASSERT_EQ(run.records[i].number, expected[i].number) << "at " << i;
      }
      nextNumber += static_cast<std::uint32_t>(run.records.size());
    }
    EXPECT_EQ(nextNumber, records.size());
  }

  // A consumer that fails fails the sorter for good.
  const TempDir dir;
  RunCollector failing;
  failing.failAt = 10;
  NameRecordSorter sorter(dir.File("x.run"), {4096, 2});
  sorter.HandRunsTo(&failing);
  bool added = true;
  for (std::uint32_t i = 0; i < 1000 && added; ++i) added = sorter.Add("key", NumberBytes(i));
  EXPECT_FALSE(added);
  EXPECT_FALSE(sorter.Add("key", "more"));
  EXPECT_FALSE(sorter.HandOutBatch());
}

TEST(NameRecordSorter, CutsPartsLongerThanTheLimit) {
  const TempDir dir;
  NameRecordSorter sorter(dir.File("x.run"), {4096, 2});
  const std::string longKey(NameRecordSorter::kPartLimit + 10, 'K');
  const std::string longPayload(NameRecordSorter::kPartLimit + 1, 'P');
  ASSERT_TRUE(sorter.Add("A", "first"));
  ASSERT_TRUE(sorter.Add(longKey, longPayload));
  ASSERT_TRUE(sorter.Add("Z", "last"));
  std::vector<std::pair<std::string, std::string>> sorted;
  ASSERT_TRUE(sorter.Finish([&sorted](std::string_view key, std::string_view payload) {
    sorted.emplace_back(key, payload);
    return true;
  }));
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0], (std::pair<std::string, std::string>("A", "first")));
  EXPECT_EQ(sorted[1].first, longKey.substr(0, NameRecordSorter::kPartLimit));
  EXPECT_EQ(sorted[1].second, longPayload.substr(0, NameRecordSorter::kPartLimit));
  EXPECT_EQ(sorted[2], (std::pair<std::string, std::string>("Z", "last")));
}

TEST(NameRecordSorter, FailsForGoodWhenARunCannotBeWritten) {
  const TempDir dir;
  NameRecordSorter sorter(dir.File("missing/x.run"), {4096, 2});
  const std::string payload(100, 'p');
  bool added = true;
  for (int i = 0; i < 100 && added; ++i) added = sorter.Add("key" + std::to_string(i), payload);
  EXPECT_FALSE(added);  // the block filled up and its run had nowhere to go
  EXPECT_TRUE(sorter.BeginRecord(10).empty());
  EXPECT_FALSE(sorter.Add("one more", payload));
  EXPECT_FALSE(sorter.Finish([](std::string_view, std::string_view) { return true; }));
}

}  // namespace
