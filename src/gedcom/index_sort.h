// Sorting index entries into an index file within a fixed amount of memory.
//
// Entries are collected in runs of a fixed size; a full run is sorted in memory and written to a
// temporary run file, and the runs are merged (a fixed number at a time, in several passes when
// there are more) into the final file. A file that fits into one run is sorted in memory and
// written at once. Memory stays below (runEntries x 32 bytes) + (mergeFanIn x 64 KiB) whatever
// the number of entries. Every temporary file lies beside the index and is removed on every path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_ops.h"
#include "gedcom/index_entry.h"
#include "gedcom/index_temp_files.h"

struct IndexSortLimits {
  std::size_t runEntries = 131072;  // entries sorted in memory at a time (4 MiB)
  std::size_t mergeFanIn = 64;      // runs merged at once, each read through a 64 KiB buffer
};

// The order of the index file: keys as unsigned bytes up to their terminating 0 (keys made by
// MakeIndexKey, whose bytes behind the 0 are 0), and for equal keys the smaller position first.
[[nodiscard]] bool IndexEntryLess(const IndexEntry& a, const IndexEntry& b);

class IndexFileSorter {
 public:
  // Temporary files are named `prefix` followed by "." and a number; `prefix` should be unique
  // to this process (the index name and the process id) and names the directory they lie in.
  // Limits below 1 entry per run or 2 runs per merge are raised to those.
  IndexFileSorter(std::string prefix, const IndexSortLimits& limits);
  // Removes every temporary file still held, the unfinished output included.
  ~IndexFileSorter();
  IndexFileSorter(const IndexFileSorter&) = delete;
  IndexFileSorter& operator=(const IndexFileSorter&) = delete;

  // Creates the output file, so that a directory where no file can be made is found out before
  // any entry is collected. False when it cannot be created; Add and Finish are then false too.
  [[nodiscard]] bool Start();

  // Takes one entry (its key as MakeIndexKey makes it). False once writing a run has failed; all
  // later calls are then false too.
  bool Add(const IndexEntry& entry);

  // Writes every entry taken, in IndexEntryLess order, to the output file (made by Start, or
  // now when Start was not called), closes it and gives its
  // name in `*name` and the number of entries in `*count`. From then on the file is the
  // caller's: the sorter no longer removes it. False when any file could not be created, written
  // or closed; nothing is left behind then.
  [[nodiscard]] bool Finish(std::string* name, std::uint64_t* count);

  // Number of runs written to run files so far (0 when everything fitted into memory).
  [[nodiscard]] std::size_t RunsWritten() const { return runsWritten_; }

 private:
  struct Run {
    SysPos offset = 0;        // byte offset in the run file
    std::uint64_t count = 0;  // entries
  };

  void CloseRunFile();
  bool SpillRun();
  // Merges runs[first, first + n) of the file `from` into `to`, appended at its end as a run or,
  // with `asIndexEntries`, as the entries of the index file.
  bool MergeRuns(FileHandle from, std::size_t first, std::size_t n, FileHandle to,
                 bool asIndexEntries);

  IndexSortLimits limits_;
  BuildTempFiles temps_;  // the output and run files, removed on every path
  // An entry as the sort compares it: the key's 23 bytes and a 0 byte as three big-endian words,
  // then the position; the arrays' own order is IndexEntryLess, compared a word at a time.
  using SortItem = std::array<std::uint64_t, 4>;

  std::vector<SortItem> memory_;
  std::vector<Run> runs_;
  ScopedFile output_;
  std::string outputName_;
  FileHandle runFile_ = NoHandle;  // the file of the runs in `runs_`
  std::string runFileName_;
  std::uint64_t total_ = 0;
  std::size_t runsWritten_ = 0;
  bool failed_ = false;
};
