// The check of a GEDCOM file before the sorter rewrites it.
//
// The record reader ends a record, and the whole reading, at a line without level number, and
// cuts lines longer than kLineCapacity characters. Sorting such a file would lose data, so the
// sorter looks at every line first and stops before anything is replaced. So it does for a file
// whose UTF-16 or UTF-32 units could not all be converted (the sorted file would hold "?" where
// the file had units), and for a record line that would make the sorted file unreadable when it
// came first: "0 " and two 0 bytes are how a little-endian UTF-32 file starts.
#pragma once

#include <cstdint>

#include "gedcom/buffered_file.h"

enum class LineProblem {
  kNone,
  kNoLevel,     // a line that is neither blank nor starts with a level number
  kTooLong,     // a line longer than kLineCapacity characters
  kUnreadable,  // the file could not be read to its end
  kLossy,       // a UTF-16 or UTF-32 unit was replaced or dropped when the file was read
  kZeroBytes,   // a line of level 0 whose text starts with two 0 bytes
};

struct LineCheck {
  LineProblem problem = LineProblem::kNone;
  // The number (from 1) of the offending line; for kUnreadable and kLossy the number of lines
  // read.
  std::uint64_t lineNumber = 0;
};

// Reads every line of `file` from the start of its data. Blank lines (empty or only blanks) and
// a last line that starts with the end-of-file mark are no problem. Leaves the position anywhere.
[[nodiscard]] LineCheck CheckLines(BufferedFile& file);
