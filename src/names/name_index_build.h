// Building the name index: one pass over the GEDCOM file (names/name_scan.h), the people sorted
// within a bounded amount of memory (names/record_sorter.h), and one merge that writes each
// surname's people in one row, then the directory of surnames and the initials
// (docs/name-index.md). Used by names/name_index_open.cc, which decides where an index is built.
#pragma once

#include <string>

#include "gedcom/database.h"
#include "names/name_index.h"

// Writes the whole name index of `db` into `*bytes`, sorting in memory (no file at all): the index
// of a process that cannot write in the data directory. False when the GEDCOM file could not be
// read to its end.
[[nodiscard]] bool BuildNameIndexInMemory(GedcomDatabase& db, const NameIndexOptions& options,
                                          std::string* bytes);

// How a build into a file ended.
enum class NameIndexBuild {
  kDone,         // the index is in place under `ndxName`
  kCannotWrite,  // no file could be created beside it (a read-only data directory)
  kFailed,       // a read of the GEDCOM file, or a write, failed; nothing was left behind
};

// Builds the name index of `db` into `ndxName`: written under a temporary name beside it
// ("<ndxName>.<pid>.new", run files "<ndxName>.<pid>.<n>"), forced to the disk once, stamped
// with the GEDCOM file's modification time as it was before the pass, and renamed into place.
// Removes the temporary files of builds whose process has ended; leaves none of its own behind.
NameIndexBuild BuildNameIndexFile(GedcomDatabase& db, const std::string& ndxName,
                                  const NameIndexOptions& options);
