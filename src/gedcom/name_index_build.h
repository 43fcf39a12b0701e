// Writing a name index (docs/name-index.md) in one pass over the GEDCOM file: the pass in parts on
// threads of their own, the people sorted in a fixed amount of memory and written into the index
// run by run while the pass goes on, then the surname entries that list their ranges. Where the
// file goes and under which name is the caller's (BuildNameIndex in gedcom/name_index.h).
#pragma once

#include <string>

#include "foundation/disk_flusher.h"
#include "foundation/file_ops.h"
#include "gedcom/database.h"
#include "gedcom/name_index.h"

// Writes the whole name index of `db` into `out` (created empty), with `flusher`, made for `out`,
// started at once so that the file goes to the disk as it is written. Temporary files are named
// `tempPrefix` "." and a counter, and removed on every path. False on any failure (a read of the
// GEDCOM file, a write, memory); what `out` holds then is to be thrown away.
[[nodiscard]] bool WriteNameIndex(GedcomDatabase& db, const std::string& tempPrefix, FileHandle out,
                                  const NameIndexOptions& options, DiskFlusher& flusher);
