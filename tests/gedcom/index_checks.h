// Checks of a record index file against the GEDCOM file it was built from, shared by the index,
// database and concurrency tests. They read both files independently of the index code: the
// entries by their byte layout, the GEDCOM file line by line.
#pragma once

#include <string>
#include <vector>

#include "gedcom/index_entry.h"

namespace index_checks {

// One level-0 line with an identifier, as a line-by-line walk finds it.
struct HeadLine {
  SysPos position = 0;
  std::string id;
};

// Every level-0 line whose text begins with "@" and has a second "@", read with ReadGedcomLine
// from the start of the data up to the end of the file or the first line with empty text.
[[nodiscard]] std::vector<HeadLine> WalkHeadLines(const std::string& gedcomPath);

// The entries of an index file; fails the test when its size is not a multiple of 31.
[[nodiscard]] std::vector<IndexEntry> ReadIndexFile(const std::string& indexPath);

// Fails the current test unless the index file holds exactly one entry for every head line of the
// GEDCOM file, in the index order, each keyed by its line's identifier (upper case, cut to 23,
// 0 bytes behind) and positioned so that ReadGedcomLine there reads that very line.
void ExpectIndexMatchesGedcom(const std::string& indexPath, const std::string& gedcomPath);

}  // namespace index_checks
