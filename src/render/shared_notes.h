// Shared notes and notes of a MIME type: the text of the SNOTE record (GEDCOM 7's shared note) a
// pointer names, and a note whose MIME type is text/html made plain text, so that its markup is
// shown as text would be and never reaches a page as markup.
//
// A note's text here is its first line (`text`) and its continuation lines (the CONT and CONC
// nodes at the front of `continuation`), the form TakeNote (notes.h) gives and WriteNotes writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"

// Reads the SNOTE record that `pointer` ("@N1@", or "@other:N1@" for another database) names,
// starting from `database`: true with the record's first line in `*text` and its sub-records in
// `*continuation` (owned by the caller; CONT lines first), plain text when its MIME type is
// text/html (MakeNotePlain). False, with both empty, for "@VOID@", a pointer that leads to no
// record, and a record that is not an SNOTE record. Moves the read position of the database read.
bool ReadSharedNote(GedcomDatabase* database, std::string_view pointer, std::string* text,
                    RecordList* continuation);

// True when the note's sub-records hold a MIME line whose type is "text/html" (letters in any
// case; parameters after ";" do not count).
[[nodiscard]] bool IsHtmlNote(const RecordNode* noteChildren);

// When the note's sub-records say text/html (IsHtmlNote), replaces the note by its plain text:
// `*text` the first line, `*continuation` the further lines as CONT nodes (its other sub-records
// are dropped). Nothing for any other note.
void MakeNotePlain(std::string* text, RecordList* continuation);

// The lines of plain text that an HTML text shows: elements are removed (with the content of
// script and style elements); br, p, div, li, tr and heading elements and the line ends of the
// text end a line; character references (&amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones)
// become their characters as UTF-8; runs of blanks become one blank; empty lines are left out.
// Each line is at most as long as the text it came from.
[[nodiscard]] std::vector<std::string> HtmlToTextLines(std::string_view html);
