// The two surname pages of the CGI program, written from the database's name index alone
// (names/name_index.h), never from the GEDCOM file:
// - the surname index (V=S): the search form (view_form.h), then the surnames grouped by initial,
//   each with its number of people and a link to its page. A database of at most
//   kSurnamesOnOnePage surnames shows every group on one page; a larger one shows the row of
//   initials and the group the request names (L=).
// - the surname page (V=S&N=surname): every person of that surname, one line each with the
//   person link and life span as the page of everyone writes them, sorted by given names, then
//   birth year, and the total.
// Surnames come from the data: they are written as HTML text, and percent-encoded in links.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "names/name_index.h"
#include "render/page.h"
#include "render/privacy_rule.h"

// Up to this many surnames, the index shows every group on one page.
inline constexpr std::size_t kSurnamesOnOnePage = 300;

// The title of the surname pages: the text of "Tolvar.ListingSurnames" for the index, of
// "Tolvar.ListingSurname" with the surname (as requested, HTML-escaped) for a surname page.
[[nodiscard]] std::string SurnamePageTitle(const Page& page, bool surnamePage,
                                           std::string_view surname);

// The name index a surname request reads, opened (or built) before the response's header lines:
// a request that finds another process building it answers with status 503.
struct SurnameSource {
  std::unique_ptr<NameIndex> index;  // null unless the state is kOpened or kBuilt
  NameIndexState state = NameIndexState::kUnavailable;
};
[[nodiscard]] SurnameSource OpenSurnameSource(GedcomDatabase& db);

// The body of the page answered while another process builds the name index: the text of
// "Surname.BeingBuilt".
void WriteSurnamesBeingBuilt(const Page& page);

// The body of the surname index. `initial` is the request's L (the text of an initial; "#" for
// surnames that do not begin with a letter, "-" for people without surname); it chooses the group
// a large index shows. Writes a message instead when the name index can be neither opened nor
// built.
void WriteSurnameIndex(const Page& page, GedcomDatabase& db, std::string_view initial);

// The body of the page of one surname (`surname` as the request writes it, any letter case; the
// empty text asks for the people without surname).
void WriteSurnamePage(const Page& page, GedcomDatabase& db, std::string_view surname);

// The same two bodies from an index that is already open (null: the message that there is
// none).
void WriteSurnameIndexFrom(const Page& page, const GedcomDatabase& db, const NameIndex* index,
                           std::string_view initial);
void WriteSurnamePageFrom(const Page& page, const GedcomDatabase& db, const NameIndex* index,
                          std::string_view surname);

// What the privacy rule makes of a person, judged from the facts the name index keeps of the
// record (the same verdict as from the record itself).
[[nodiscard]] PersonPrivacy JudgeNamePerson(const Page& page, const NamePerson& person);

// A line of a list of people written from the name index (the surname page, the search page): the
// person link and life span, written by the same code as the page of everyone, under the page's
// privacy rule, and "<br>". `name` is scratch space, so that a page of thousands of people
// allocates for the first few only.
void WriteNamePersonLine(const Page& page, const GedcomDatabase& db, const NamePerson& person,
                         std::string* name);
