// Events known not to have happened: GEDCOM 7's NO lines ("1 NO MARR", with an optional DATE
// range for which it is known and notes), written in words in the person and family sections.
#pragma once

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"

// Takes every NO line (the tag NO itself, not NOTE) out of `*record` and writes each as a line:
// the text of "NoEvent.<TAG>" for an event of the person or family tables of record_kinds.h
// ("No marriage"), else "NoEvent.other" with the tag as written; then, when it has a DATE, the
// date phrase in parentheses; then its notes as paragraphs. A person's line is followed by "<br>"
// (it stands among the events); a family's (`inFamily`) follows "<br>", since the partners' and
// children's lines before it need not end with one. Other sub-records of a NO line are dropped.
void WriteNoEvents(const Page& page, GedcomDatabase* database, RecordList* record, bool inFamily);
