// The person-level pieces every page shows: the display name, the years of birth and death, and
// the link to a person, with the privacy rule. Each works on a person's record tree (the
// sub-records of an individual, as ReadRecordTree gives them).
//
// The static generator writes names, years and links slightly differently from the CGI program;
// the variant is chosen by a ProgramVariant argument, and its links by the WriteStatic...
// functions. Everything is written through an OutputSink.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "localisation/language.h"

// A budget that no name exhausts.
inline constexpr std::uint32_t kUnlimitedBudget = 0xFFFFFFFFu;

// Turns a GEDCOM name with surname slashes into display form: the first "/" is removed (and
// becomes a space when a character other than a space stands before it), then the last "/" is
// removed, then trailing spaces (kCgi only; the generator keeps them). "John /Smith/" gives
// "John Smith", "John/Smith/ Jr." gives "John Smith Jr.", "/Smith/" gives "Smith".
void FormatName(std::string* name, ProgramVariant variant = ProgramVariant::kCgi);

// Takes the first NAME line out of `tree` and gives its value in display form (FormatName). False
// when the tree has no NAME line; `*name` is then empty.
bool TakeName(RecordList* tree, std::string* name, ProgramVariant variant = ProgramVariant::kCgi);

// As TakeName, leaving the tree unchanged.
bool FindName(const RecordNode* tree, std::string* name,
              ProgramVariant variant = ProgramVariant::kCgi);

// The year of the first `tag` event (for example "BIRT") of the tree: the last word of its first
// DATE line. kCgi: that word when it is made of the digits 0 to 9 only, else empty ("12 MAR 1850"
// and "BET 1850 AND 1860" give "1850" and "1860", "1850/51" gives ""). kGenerator: the last word
// with the space in front of it, whatever it holds ("ABT 1850" gives " 1850", "1850" gives
// "1850"). Empty when there is no such event or it has no DATE line. The tree is not changed.
[[nodiscard]] std::string EventYear(const RecordNode* tree, std::string_view tag,
                                    ProgramVariant variant = ProgramVariant::kCgi);

// The life span: birth year, " - " and death year ("1850 - 1920", "1850 - "), or "- " and the
// death year when only that is known ("- 1920"), or empty. The tree is not changed.
[[nodiscard]] std::string Lifespan(const RecordNode* tree,
                                   ProgramVariant variant = ProgramVariant::kCgi);

// Writes the person's name as a link to the person's page of the CGI program:
// <a href="tolvar.cmd?D=database&P=id&w=width">name</a>, the database name and the identifier with
// "&", "<", ">" and the double quote written as character references, "&w=" only for a width
// above 0. A person whose tree has a "RESN PRIVACY" line (letters in any case; the line is taken
// out) gets the name without the link. The name is taken out of the tree (TakeName); without a
// NAME line, or with an empty one, it is the language's text for "Brelok.NameNotRecorded". A
// name longer than `*budget` is cut to `*budget` characters and the budget becomes 0; otherwise
// the budget shrinks by the name's length. With `showLifespan`, "&nbsp;&nbsp;" and the life span
// follow. A null `db` is written as an empty database name.
void WritePersonLink(OutputSink& out, LanguageHandle language, const GedcomDatabase* db,
                     std::string_view id, bool showLifespan, RecordList* tree, std::uint32_t width,
                     std::uint32_t* budget);

// Reads the record `id` of `db` (SeekRecord, ReadRecordTree) and writes its link without life
// span and with an unlimited budget. Moves the database's read position.
void WritePersonLinkById(OutputSink& out, LanguageHandle language, GedcomDatabase* db,
                         std::string_view id, std::uint32_t width);

// The same with the caller's budget, which shrinks by the name written.
void WritePersonLinkWithBudget(OutputSink& out, LanguageHandle language, GedcomDatabase* db,
                               std::string_view id, std::uint32_t width, std::uint32_t* budget);

// The generator's form of WritePersonLink: a link within the generated pages, <a href=#id> or,
// when `otherFile`, <a href=database.html#id> (the names written with character references as
// above), with no width and no budget; names and life spans in the generator's form. Privacy,
// the missing name and the life span as in WritePersonLink.
void WriteStaticPersonLink(OutputSink& out, LanguageHandle language, const GedcomDatabase* db,
                           std::string_view id, bool showLifespan, bool otherFile,
                           RecordList* tree);

// Reads the record `id` of `db` and writes the generator's link without life span.
void WriteStaticPersonLinkById(OutputSink& out, LanguageHandle language, GedcomDatabase* db,
                               std::string_view id, bool otherFile);
