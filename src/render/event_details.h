// The details of a residence: date, place, address lines, telephone and notes.
#pragma once

#include <cstdint>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"

// Writes "&nbsp;" `count` times, then `text` as HTML text.
void WriteIndented(const Page& page, std::uint32_t count, std::string_view text);

// Writes the residence whose sub-records are `*list` and consumes them (`*list` is empty
// afterwards): the date phrase, the place after "<br>" and four "&nbsp;", the ADDR value with its
// CONT lines, or, for an ADDR without value and CONT lines, its ADR1, ADR2, CITY, STAE, POST,
// CTRY parts (joined by ", ", or each indented in the generator's style), the telephone indented, and the notes (not in the generator's style).
void WriteEventDetails(const Page& page, GedcomDatabase* database, RecordList* list);
