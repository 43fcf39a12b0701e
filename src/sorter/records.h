// The records of a GEDCOM file as the sorter sees them: each level-0 line with the lines below
// it, read one at a time as a tree, written back in the normal form "level, one blank, text".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/output_sink.h"
#include "gedcom/buffered_file.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/record_tree.h"

// Rewinds `file` to the start of its data and reads its first line into `*level` and `*line`.
void StartRecords(BufferedFile& file, std::uint32_t* level, std::string* line);

// True for a line that carries no data: empty, or only blanks and tabs (`text` is the line as
// ReadGedcomLine leaves it).
[[nodiscard]] bool IsBlankLine(std::string_view text);

// Reads the record that starts at the current line (`*level`, `*line`, not yet used) into
// `*record`: a node for the level-0 line (an empty placeholder when the line is deeper) with the
// following lines as its children, placeholders filling skipped levels. Blank lines are skipped
// wherever they stand; the lines after them belong where they would without the blank line. On
// return `*level` and `*line` hold the first line of the next record.
// Result true: `*record` holds the record, or is empty with `*atEnd` true at the end of the file.
// Result false: a line without level number that is not blank, or data that could not be read
// (an end-of-file mark before the end of the file), stopped the reading; `*record` is empty and
// `*line` holds the offending line.
[[nodiscard]] bool ReadTopRecord(BufferedFile& file, RecordList* record, std::uint32_t* level,
                                 std::string* line, bool* atEnd);

// True when `pattern` occurs in the text of the record's own line (case-sensitive; the children
// are not searched).
[[nodiscard]] bool RecordTextContains(const RecordNode& record, std::string_view pattern);

// Writes the record and its children, each line as its depth (0 for the record's own line) in
// decimal, one blank, its text and CR LF. Failures are remembered by `out`.
void WriteRecord(OutputSink& out, const RecordNode& record);
