// Telling the end of a GEDCOM file from a failed read, and a file's text from a lossy reading
// of it.
//
// The buffered file delivers the end of its data in-band, as a line that starts with the
// end-of-file mark, both at the real end and when the system fails to read. The tools rewrite
// the user's only copy of the data, so they take such a line for the end only when the buffered
// file says it has read the file to its end (BufferedFile::AtEndOfData), which it never says once
// a read has failed (BufferedFile::ReadFailed).
#pragma once

#include <string>
#include <string_view>

#include "gedcom/buffered_file.h"

// True when `text` starts like the end of the data: with the end-of-file mark or a 0 character.
[[nodiscard]] bool StartsWithEndMark(std::string_view text);

// True when `line`, just read from `file`, ends its data: the file has been read to its end and
// the line holds nothing but end-of-file marks and 0 characters (the end-of-file line the reader
// delivers, or an old end-of-file character as the file's last line). A last line that starts
// with such a character but holds text behind it is data: it is not taken for the end.
[[nodiscard]] bool EndsTheData(BufferedFile& file, std::string_view line);

// The message of a tool that refuses `fileName`, read in `encoding`, because the conversion of its
// units was lossy (BufferedFile::ConversionWasLossy): the text read is not the file's, and
// written back in place of the file it would change lines.
[[nodiscard]] std::string LossyConversionText(std::string_view fileName, StreamEncoding encoding);

// True when the file `name` is read as the plain bytes it holds: it opens, and its first bytes
// are neither a byte-order mark nor taken for UTF-16 or UTF-32 text. A tool that writes a file's
// lines without the mark the file had, or with other line ends, checks its copy with this before
// the copy replaces the file.
[[nodiscard]] bool ReadsAsPlainBytes(std::string_view name);
