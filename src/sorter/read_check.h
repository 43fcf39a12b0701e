// Telling the end of a GEDCOM file from a failed read.
//
// The buffered file delivers the end of its data in-band, as a line that starts with the
// end-of-file mark, both at the real end and when the system fails to read. The tools rewrite
// the user's only copy of the data, so they take a line for the end only when the file has
// really been read to its end.
#pragma once

#include "gedcom/buffered_file.h"

// True when the read position of `file` has reached the end of the file: no complete unit of
// its encoding (a byte, or a UTF-16 or UTF-32 unit) is left behind it.
[[nodiscard]] bool AtEndOfData(const BufferedFile& file);

// True when `text` starts like the end of the data: with the end-of-file mark or a 0 character.
[[nodiscard]] bool StartsWithEndMark(std::string_view text);
