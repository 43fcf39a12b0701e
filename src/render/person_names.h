// A person's display name and life span, taken from the person's record tree (the sub-records of
// an individual, as ReadRecordTree gives them). The page style decides the two small ways in
// which the generated pages differ: trailing spaces of names, and the form of the years.
#pragma once

#include <string>
#include <string_view>

#include "gedcom/record_tree.h"
#include "render/page_style.h"

// Turns a GEDCOM name with surname slashes into display form: the first "/" is removed (and
// becomes a space when a character other than a space stands before it), then the last "/" is
// removed, then trailing spaces unless the style keeps them. "John /Smith/" gives "John Smith",
// "John/Smith/ Jr." gives "John Smith Jr.", "/Smith/" gives "Smith".
void FormatName(std::string* name, const PageStyle& style);

// Takes the first NAME line out of `tree` (consumed: the line is freed) and gives its value in
// display form. False when the tree has no NAME line; `*name` is then empty.
bool TakeName(RecordList* tree, std::string* name, const PageStyle& style);

// As TakeName, leaving the tree unchanged.
bool FindName(const RecordNode* tree, std::string* name, const PageStyle& style);

// The year of the first `tag` event (for example "BIRT") of the tree, from the event's first
// DATE line. YearForm::kDigitsOnly: the last word when it is made of the digits 0 to 9 only, else
// empty ("12 MAR 1850" gives "1850", "BET 1850 AND 1860" gives "1860", "1850/51" gives "").
// YearForm::kLastWordWithSpace: the last word with the space in front of it, whatever it holds
// ("ABT 1850" gives " 1850", "1850" gives "1850"). Empty without such an event or DATE line.
// The tree is only read.
[[nodiscard]] std::string EventYear(const RecordNode* tree, std::string_view tag,
                                    const PageStyle& style);

// The year of EventYear from the value of a DATE line as the record gives it (its leading blanks
// dropped, as the name index keeps it): for a page that knows the date without the tree.
[[nodiscard]] std::string YearOfDate(std::string_view date, const PageStyle& style);

// The life span: birth year, " - " and death year ("1850 - 1920", "1850 - "), or "- " and the
// death year when only that is known ("- 1920"), or empty. The tree is only read. The years are
// the file's text: write them as HTML text.
[[nodiscard]] std::string Lifespan(const RecordNode* tree, const PageStyle& style);

// The life span of Lifespan from the two years (EventYear, YearOfDate).
[[nodiscard]] std::string LifespanOfYears(const std::string& birth, const std::string& death);
