// The GEDCOM sorter: rewrites a GEDCOM file with its individual records in alphabetical order of
// surname and whole name, the header (and a submission record right behind it) first and all
// other records after the individuals in their old order.
//
// At most kSortTableSize records are held in memory: larger sets of individuals are split into
// temporary files, sorted piece by piece and merged back. Every step is written to a transcript.
// The input file is replaced only once the whole result has been written without a failure; a
// failed run removes its temporary files and leaves the input as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/output_sink.h"
#include "foundation/temp_files.h"
#include "sorter/keyed_records.h"

// The most records the sorter holds in memory at once.
inline constexpr std::size_t kSortTableSize = 400;

// One run of the sorter: where its transcript goes and the temporary files it has made.
struct SortRun {
  explicit SortRun(OutputSink& out) : transcript(out) {}
  OutputSink& transcript;
  TempFiles temps;
};

enum class SortOutcome {
  kSorted,    // the file was replaced by its sorted form
  kNotFound,  // the file could not be opened; nothing was written
  kFailed,    // something failed; the file is unchanged and no temporary file is left
};

// Sorts the file `fileName` in place, writing the transcript to `transcript`.
[[nodiscard]] SortOutcome SortDatabase(std::string_view fileName, OutputSink& transcript);

// The passes below write their lines of the transcript and, on a failure, a message saying what
// failed, and then give false; the files they made stay with `run.temps`.

// The temporary files these passes read hold keyed records (sorter/keyed_records.h); `output`
// says which form the file they leave as their result is written in.

// Sorts the `count` records of the temporary file `name`; on success `name` names the file that
// holds them sorted (the old file is gone).
[[nodiscard]] bool SortFile(SortRun& run, std::string& name, std::uint32_t count,
                            RecordForm output);

// Sorts the `count` records (at most kSortTableSize) of `name` in memory into a new temporary
// file, whose name `name` receives. A file holding another number of records than `count` is a
// failure; no more than kSortTableSize records are ever read. With no record, `name` is left as
// it is.
[[nodiscard]] bool SortInMemory(SortRun& run, std::string& name, std::uint32_t count,
                                RecordForm output);

// Merges the sorted files `nameA` and `nameB` (records of A first on equal keys) into a new
// temporary file, whose name `outName` receives, and deletes both.
[[nodiscard]] bool MergeFiles(SortRun& run, const std::string& nameA, const std::string& nameB,
                              std::string& outName, RecordForm output);
