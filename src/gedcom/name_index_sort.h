// Sorting the records of the name index within a fixed amount of memory.
//
// A record is a key, by which it is sorted (bytes compared as unsigned values, a key that is the
// start of another first), and a payload that travels with it. Records are collected in memory up
// to a byte budget; a full batch is sorted and written to a run file, and the runs are merged
// (a fixed number at a time, in several passes when there are more) as the sorted records are
// handed out. Every temporary file lies beside the name index and is removed on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"

// Writes at the end of a file through an output sink and counts the bytes, for the offsets that
// run files and the name index record.
class CountingFileWriter {
 public:
  explicit CountingFileWriter(FileHandle h) : sink_(h) {}
  void Write(std::string_view bytes) {
    sink_.Write(bytes);
    written_ += bytes.size();
  }
  // False once a write has failed.
  bool Flush() { return sink_.Flush(); }
  [[nodiscard]] std::uint64_t Written() const { return written_; }

 private:
  OutputSink sink_;
  std::uint64_t written_ = 0;
};

struct NameSortLimits {
  std::size_t memoryBytes = 32 * 1024 * 1024;  // record bytes held in memory at a time
  std::size_t mergeFanIn = 32;                 // runs merged at once, each through 256 KiB
};

// Called with each record in key order; returning false ends the hand-out.
using SortedRecordVisitor = std::function<bool(std::string_view key, std::string_view payload)>;

class NameRecordSorter {
 public:
  // Run files are named `prefix` followed by "." and a number; `prefix` should be unique to the
  // process (the index name and the process id) and names the directory they lie in. Limits
  // below 4 KiB of memory or 2 runs per merge are raised to those.
  NameRecordSorter(std::string prefix, const NameSortLimits& limits);
  // Removes every run file still held.
  ~NameRecordSorter();
  NameRecordSorter(const NameRecordSorter&) = delete;
  NameRecordSorter& operator=(const NameRecordSorter&) = delete;

  // Takes one record (each part at most 64 KiB; longer parts are cut). False once writing a run
  // has failed; every later call is then false too.
  bool Add(std::string_view key, std::string_view payload);

  // Hands every record taken to `visit` in key order (records with equal keys in any order) and
  // removes the run files. False when a run file could not be written or read, or `visit` ended
  // the hand-out.
  [[nodiscard]] bool Finish(const SortedRecordVisitor& visit);

  // Number of runs written to run files (0 when every record fitted into memory).
  [[nodiscard]] std::size_t RunsWritten() const { return runsWritten_; }

 private:
  struct Run {
    std::uint64_t offset = 0;  // byte offset in the run file
    std::uint64_t bytes = 0;
  };

  bool SpillRun();
  void SortMemory();
  FileHandle CreateTemp(std::string* name);
  void RemoveTemp(const std::string& name);
  // Merges `runs` of the file `from`, and with `memory` the records of `arena_` at those offsets
  // (in key order), handing records to `visit`.
  bool MergeRuns(FileHandle from, const std::vector<Run>& runs, const SortedRecordVisitor& visit,
                 const std::vector<std::uint32_t>* memory = nullptr);

  std::string prefix_;
  NameSortLimits limits_;
  // A record in memory: the first 16 bytes of its key as two big-endian words (0 bytes behind a
  // shorter key), so that most comparisons need not look into the arena, and its offset there.
  struct Item {
    std::uint64_t head0 = 0;
    std::uint64_t head1 = 0;
    std::uint32_t offset = 0;
  };

  std::string arena_;          // records: key length, payload length (4 bytes each), key, payload
  std::vector<Item> records_;  // the records in `arena_`
  std::vector<Run> runs_;
  FileHandle runFile_ = NoHandle;
  std::string runFileName_;
  std::vector<std::string> temps_;
  std::uint64_t nextTemp_ = 0;
  std::size_t runsWritten_ = 0;
  bool failed_ = false;
};
