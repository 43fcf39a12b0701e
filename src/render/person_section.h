// The person section: one individual in full (picture, heading, alias, sex, occupations, events,
// pedigree chart, residences, parents, one family section per marriage, notes, change stamp), and
// then every line of the record that none of these showed, so that no data is hidden.
#pragma once

#include <cstdint>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"
#include "render/pointers.h"

// Writes the section of the person `personId` of `database`, whose sub-records are `*record`,
// and consumes the record (`*record` is empty afterwards). `label` (plain text, written as HTML
// text; empty for none: the lists' numbering, which for ancestors begins with the file's SEX
// value) is written in red before the heading. `heading` is page HTML: the name
// written as HTML text (AppendHtmlText) and the life span, as the lists compute it; in the
// generator's style the section computes its own heading from the record and ignores this one.
// Databases that the person's families lie in are registered in `databases` (null: none). A
// private person (a "RESN PRIVACY" line, or the page's privacy rule) gets the label and heading
// and a paragraph with the text of "Person.DetailsWithheld" only. Reads further records
// (families, parents, ancestors, spouses, children, notes) through the databases' shared read
// positions: a caller walking `database` keeps its position with a ReadPositionGuard.
void WritePersonSection(const Page& page, std::string_view personId, GedcomDatabase* database,
                        RecordList* record, std::string_view label, std::string_view heading,
                        DatabaseList* databases);

// Writes a section's heading line: `label` (plain text, escaped; none when empty) in red, then
// `heading`
// (page HTML), as an h2 element.
void WriteSectionHeading(const Page& page, std::string_view label, std::string_view heading);

// The person whose section is written, as the family sections see it: the database of the
// person's record and the person's identifier.
struct PersonRef {
  const GedcomDatabase* database = nullptr;
  std::string_view id;
};

// Writes the family section `number` (counting the person's families from 1) of the family
// `familyId` of `database`: heading, change stamps, picture, marriage, the spouse (husband unless
// `rawSex` is 'M', wife unless it is 'F'; both when it is neither; for 'M' and 'F', when exactly
// one of the two lines points to `person`, the other one: a same-sex couple's partner; each
// labelled by the partner's SEX), the children, divorce, the events known not to have happened (NO), notes and
// the family's remaining lines. `rawSex` is the upper-cased first letter of the person's SEX
// value, or 0 when there is none.
void WriteFamilySection(const Page& page, std::uint32_t number, GedcomDatabase* database,
                        std::string_view familyId, const PersonRef& person, char rawSex,
                        DatabaseList* databases);
