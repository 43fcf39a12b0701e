// The search page of the CGI program (V=F&N=words), written from the database's name index alone
// (names/name_index.h), never from the GEDCOM file: the people whose names match every word of
// the request (names/name_search.h), in the order of the surname pages, each on one line as the
// surname pages write it (person link, life span, the privacy rule), at most kSearchLinesOnOnePage
// of them and then a line saying how many more match. A request without a word to search for
// (none, or only signs) gets the surname index instead. The page begins with the search form
// holding the request's words, which are written as HTML text and attribute values only, each "+"
// as the blank a form sends it for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "names/name_index.h"
#include "render/page.h"

// A search page lists at most this many people.
inline constexpr std::size_t kSearchLinesOnOnePage = 200;

// True when `words` (the request's N) hold a word to search the names of `db` for; otherwise the
// request gets the surname index.
[[nodiscard]] bool IsNameSearch(const GedcomDatabase& db, std::string_view words);

// The title: the text of "Tolvar.ListingSearch" with the words (as typed, HTML-escaped), or
// the title of the surname index when there is no word to search for.
[[nodiscard]] std::string SearchPageTitle(const Page& page, const GedcomDatabase& db,
                                          std::string_view words);

// The body of the search page from an index that is already open (null: the message that there
// is none, as the surname pages write it). Without a word to search for, the surname index.
// A person whose name the page hides (the privacy rule with hidden names) matches by the surname
// alone, so that a search never tells the given names the page keeps back.
void WriteSearchPageFrom(const Page& page, const GedcomDatabase& db, const NameIndex* index,
                         std::string_view words);
