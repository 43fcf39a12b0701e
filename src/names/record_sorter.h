// Sorting records of bytes within a bounded amount of memory, for the build of the name index.
//
// A record is a key, by which it is sorted (bytes compared as unsigned values, a key that is the
// start of another first), and a payload that travels with it; records of equal keys keep the
// order in which they were added. Records are collected in memory up to a fixed number of bytes;
// when that is full they are sorted and written to a run file as one run. At the end the runs are
// merged (a fixed number at a time, in several passes when there are more) as the sorted records
// are handed out. Records that fit in memory are handed out without any file. Run files lie
// beside the index, named as the build's temporary files (gedcom/index_temp_files.h), and are
// removed on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_ops.h"
#include "gedcom/index_temp_files.h"

struct SortLimits {
  // Bytes of records held in memory (their bytes and 32 bytes more each).
  std::size_t memoryBytes = 24 * 1024 * 1024;
  std::size_t mergeFanIn = 32;  // runs merged at once, each read through 64 KiB
};

// Called with each record in key order; returning false ends the hand-out.
using SortedRecordVisitor = std::function<bool(std::string_view key, std::string_view payload)>;

class RecordSorter {
 public:
  // Run files are named `prefix`, "." and a counter. An empty prefix keeps every record in memory
  // whatever its number (a build that may write no file). Limits below 4 KiB of memory or 2 runs
  // per merge are raised to those.
  RecordSorter(std::string prefix, const SortLimits& limits);
  RecordSorter(const RecordSorter&) = delete;
  RecordSorter& operator=(const RecordSorter&) = delete;

  // Takes one record. False once a run could not be written; every later call is false too.
  bool Add(std::string_view key, std::string_view payload);

  // Hands every record taken to `visit` in key order. False when a run file could not be
  // created, written or read back, or `visit` ended the hand-out.
  bool Finish(const SortedRecordVisitor& visit);

  // Runs written to run files so far (0 when every record fitted in memory).
  [[nodiscard]] std::size_t RunsWritten() const { return runsWritten_; }

 private:
  // A record as the sort compares it: the first 24 bytes of its key as three big-endian words (0
  // behind its end), which decide most comparisons without a look at the bytes.
  struct Item {
    std::uint64_t head[3];
    std::size_t at;  // where the key and the payload lie in `bytes_`
    std::uint32_t keyLength;
    std::uint32_t payloadLength;
  };
  struct Run {
    SysPos offset = 0;
    std::uint64_t count = 0;
  };

  void SortMemory();
  bool SpillRun();
  // Merges runs_[first, first + n) of the file `from`, handing each record to `visit`.
  bool MergeRuns(FileHandle from, std::size_t first, std::size_t n,
                 const SortedRecordVisitor& visit);

  std::string prefix_;
  SortLimits limits_;
  BuildTempFiles temps_;
  std::string bytes_;
  std::vector<Item> items_;
  std::vector<Run> runs_;
  ScopedFile runFile_;  // the file of the runs in `runs_`
  std::string runFileName_;
  std::size_t runsWritten_ = 0;
  bool failed_ = false;
};
