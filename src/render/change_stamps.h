// The date of the last change of a person or family record (its CHAN line), as stored.
#pragma once

#include "gedcom/record_tree.h"
#include "render/page.h"

// Takes the CHAN line out of `*list` and, when it has a DATE, writes "(", the text of
// "Person.Changed", a space, the date and ")" in a small font: in a paragraph after the person
// (in the generator's style between "<br>" lines).
void WritePersonChangeStamp(const Page& page, RecordList* list);

// The same for a family: inside the family heading after two "&nbsp;" (in the generator's
// style after the heading, followed by "<br><br>").
void WriteFamilyChangeStamp(const Page& page, RecordList* list);
