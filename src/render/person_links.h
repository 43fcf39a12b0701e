// Links to people: a person's name as a link to the person's page (the CGI program's page, or
// the person's place in the generated pages), with the privacy rule and the name budget of the
// pedigree chart. Names and years come from GEDCOM files and are written as HTML text; database
// names and identifiers in links are percent-encoded.
#pragma once

#include <cstdint>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"
#include "render/record_summaries.h"

// A budget that no name exhausts.
inline constexpr std::uint32_t kUnlimitedBudget = 0xFFFFFFFFu;

// Writes the person's name as a link, optionally followed by "&nbsp;&nbsp;" and the life span.
// - LinkForm::kCgiProgram: <a href="tolvar.cmd?D=database&P=id&w=width">name</a>, "&w=" only
//   for a page width above 0.
// - LinkForm::kGeneratedPages: <a href=#id>name</a>, or <a href=database.html#id> when `db` is
//   not the page's main database.
// A private person (a "RESN PRIVACY" line, letters in any case, or the page's privacy rule;
// privacy_rule.h) gets the name without the link, the text of "Person.PrivateName" in place of
// the name when the rule hides names, and no life span when the rule presumes the person living.
// The name is the first NAME line in display form, or the language's text for
// "Brelok.NameNotRecorded" when there is none or it is empty. With a `budget` (null: unlimited),
// a name of more characters than `*budget` is cut to that many and the budget becomes 0;
// otherwise the budget shrinks by the name's characters (page.utf8 decides what a character
// is). Consumes from `tree` the privacy line and the first NAME line; the caller frees the rest.
// A null `db` is written as an empty database name.
void WritePersonLink(const Page& page, const GedcomDatabase* db, std::string_view id,
                     bool showLifespan, RecordList* tree, std::uint32_t* budget);

// WritePersonLink for a person known by its parts rather than its record: the verdict of the
// privacy rule, the name in display form (empty: none), and the values of the DATE lines of the
// first birth and death events (empty: none), whose years make the life span as Lifespan does.
void WritePersonLinkFromDates(const Page& page, const GedcomDatabase* db, std::string_view id,
                              const PersonPrivacy& privacy, std::string_view name,
                              std::string_view birthDate, std::string_view deathDate);

// As WritePersonLink without life span, from the person's summary (record_summaries.h).
void WritePersonLinkFromSummary(const Page& page, const GedcomDatabase* db, std::string_view id,
                                const PersonSummary& person, std::uint32_t* budget);

// Writes the start tag of a link to record `id` of `db` (a person, or any other record in the CGI
// program, whose page shows every kind of record): the forms of WritePersonLink.
void WriteRecordLinkStart(const Page& page, const GedcomDatabase* db, std::string_view id);

// Writes the link of record `id` of `db` without life span and without budget, from its summary
// (LoadPersonSummary: kept by the page's store, or read, which moves the database's read
// position).
void WritePersonLinkById(const Page& page, GedcomDatabase* db, std::string_view id);

// The same with the caller's budget (null: unlimited), which shrinks by the name written.
void WritePersonLinkWithBudget(const Page& page, GedcomDatabase* db, std::string_view id,
                               std::uint32_t* budget);

// Writes the person a pointer to nothing ("@VOID@") stands for: the text of "Person.Unknown", or,
// when the pointer line's sub-records `pointerChildren` hold a PHRASE line with a text, that of
// "Person.UnknownPhrase" with the phrase (as HTML text) in it. Never a link.
void WriteUnknownPerson(const Page& page, const RecordNode* pointerChildren);
