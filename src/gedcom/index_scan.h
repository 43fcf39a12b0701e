// The one pass over a GEDCOM file that the record index is built from: every level-0 line that
// carries an identifier, with the file position the line starts at, in file order.
//
// The pass reads lines exactly as ReadGedcomLine does (the same line ends, gedcom/line_ends.h)
// and stops where the sequential record
// search stops: at the end of the file, or at a line whose text (behind its level) is empty or
// begins with the end-of-file mark. Plain 8-bit files are scanned in large blocks straight from
// the file; UTF-16 and UTF-32 files, whose positions only the BufferedFile can translate, are
// read line by line through it.
#pragma once

#include <functional>
#include <string_view>

#include "gedcom/buffered_file.h"
#include "gedcom/index_entry.h"

enum class IndexScanMethod {
  kAuto,        // large blocks for plain 8-bit files, the line reader for converted ones
  kLineReader,  // always ReadGedcomLine through the BufferedFile
};

// Called for each indexed line; returning false ends the pass early.
using IndexEntryVisitor = std::function<bool(const IndexEntry&)>;

// Scans `gedcom` from StartOfData and calls `visit` for each level-0 line whose text begins with
// "@" and has a second "@" after it, with the line's position and MakeIndexKey of the text
// between the signs. The block scan reads the file that `gedcom` has open, never the file under
// its name, which another may have replaced since. The read position of `gedcom` is not kept.
// True when the
// file was read to its end or to the stopping line; false when `visit` ended the pass, and when a
// read of the system failed (also one of `gedcom` before the pass): the entries visited then may
// miss records, and an index made of them must not be used.
bool ScanRecordHeads(BufferedFile& gedcom, IndexScanMethod method, const IndexEntryVisitor& visit);
