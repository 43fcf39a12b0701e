// A person's ancestry: the small sideways pedigree chart drawn with characters in a <PRE> block,
// and the lines naming father and mother.
#pragma once

#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"
#include "render/pointers.h"

// Draws the chart of the person whose sub-records are `record` (only read; the chart reads the
// ancestors' records through the databases, moving their read positions). Fathers above,
// mothers below their child, one generation per column step, as far as the chart width allows
// (ChartWidth of the page). In the CGI style a name is cut to the room left on its line; the
// generator's style writes names whole. A width so small that the root has no room draws an
// empty chart: "<PRE>" and "</PRE>" lines only.
//
// The width bounds the depth, but not the number of ancestors when the same people come back on
// every path (a person who is his own ancestor, or cousins married generation after
// generation): once kMaxChartAncestors ancestors are drawn, nobody's parents are drawn any more.
void WritePedigree(const Page& page, std::string_view personId, GedcomDatabase* database,
                   const RecordNode* record);

// The most ancestors one chart draws (a little more: the other parent of the last ones drawn
// still gets a line).
inline constexpr std::uint32_t kMaxChartAncestors = 10'000;

// Writes the father and mother lines of the family `familyId` of `database`: "<p>" and
// "Person.Father" with the father's link, then ("<br>" after a father line) "Person.Mother" with
// the mother's link. Databases the parents lie in are registered in `databases` (null: none).
// No line end after the last line; the caller writes it.
void WriteParents(const Page& page, GedcomDatabase* database, std::string_view familyId,
                  DatabaseList* databases);
