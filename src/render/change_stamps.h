// The dates of the creation (GEDCOM 7's CREA line) and of the last change (CHAN) of a person or
// family record, as stored.
#pragma once

#include "gedcom/record_tree.h"
#include "render/page.h"

// Takes the CHAN line out of `*list` and, when it has a DATE, writes "(", the text of
// "Person.Changed", a space, the date and ")" in a small font: in a paragraph after the person
// (in the generator's style between "<br>" lines). Before it, the CREA line is taken and written
// the same way with "Person.Created".
void WritePersonChangeStamp(const Page& page, RecordList* list);

// The same for a family: inside the family heading after two "&nbsp;" (in the generator's
// style after the heading, followed by "<br><br>"), after the creation stamp written alike.
void WriteFamilyChangeStamp(const Page& page, RecordList* list);
