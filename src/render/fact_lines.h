// Events and attributes in words: the facts of a person or a family that the section does not
// write in its own lines (a second birth, an adoption, a census, a religion, a fact of the
// editor's own TYPE …), each as a line "Label: value date place" with its age, cause and agency
// and the marks of its citations, in the order of the record.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_kinds.h"
#include "gedcom/record_tree.h"
#include "render/citations.h"
#include "render/page.h"

// Takes AGE, CAUS and AGNC out of an event's sub-records and gives them as page HTML: ", " and the
// text of "Event.Age", "Event.Cause" or "Event.Agency" before each value. Empty when there are none.
[[nodiscard]] std::string TakeEventExtras(const Page& page, RecordList* event);

// Takes every line of `*record` whose tag is one of `kinds` (record_kinds.h) and not one of
// `leave`, in record order, and writes it as a fact line followed by "<br>": the label (the text
// of the kind's key, or for EVEN and FACT the value of their TYPE line and ": "), an attribute's
// value, the date and place as the page writes event dates, TakeEventExtras, the marks of its
// citations (filed in `*citations`), then its notes and, raw, whatever else it holds.
void WriteFactLines(const Page& page, GedcomDatabase* database, std::span<const FactKind> kinds,
                    std::initializer_list<std::string_view> leave, RecordList* record,
                    CitationList* citations);
