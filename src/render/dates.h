// Dates and places of events: the date phrases of the page language ("about 1850", "between 3
// March 1850 and 1852"), built from the qualifier words of GEDCOM dates and language keys, and
// the fixed layout of an event's date and place.
#pragma once

#include <string>
#include <string_view>

#include "gedcom/record_tree.h"
#include "localisation/language.h"
#include "render/page.h"

// The date and place of one event.
struct DatePlace {
  bool notRecorded = true;  // neither a date nor a place (nor a date phrase or an age)
  std::string date;         // the value of the event's first DATE line (empty when none)
  std::string place;        // the value of its first PLAC line
  std::string datePhrase;   // the PHRASE below that DATE line (GEDCOM 7; empty when none)
};

// The qualifiers of a date, in the order they are tried.
enum class DateQualifier : int {
  kNone = 0,
  kAbout = 1,       // ABT
  kCalculated = 2,  // CAL
  kEstimated = 3,   // EST
  kFrom = 4,        // FROM, with or without TO
  kTo = 5,          // TO
  kBefore = 6,      // BEF
  kAfter = 7,       // AFT
  kBetween = 8,     // BET, with or without AND
};

// Reads the date and place of the event whose sub-records are `*event`, and consumes the event:
// `*event` is empty afterwards (sources, notes and the like of an event are not shown).
void ReadDatePlace(RecordList* event, DatePlace* dp);

// As ReadDatePlace, but takes only the first DATE line (with the PHRASE below it) and the first
// PLAC line out of `*event` and leaves its other lines there.
void TakeDatePlace(RecordList* event, DatePlace* dp);

// Writes the date and place of an event: "Person.NotRecorded" for an event without either;
// else the date ("Person.DateNotRecorded" when it is missing and `dateRequired`; the phrase of
// DatePhrase, or the date as stored where the page style says so), then, when there is a place,
// nine "&nbsp;" (only after a date or the missing-date text) and the place. A date phrase is
// written in parentheses after the date, or alone in its place when there is no date.
void WriteDatePlace(const Page& page, const DatePlace& dp, bool dateRequired);

// Replaces the date text by its phrase in the language (see DateQualifier; a range gets the
// phrase with both dates, each with its own month name). The language's texts go in as they are:
// for a page, use DatePhraseHtml.
void DatePhrase(LanguageHandle language, std::string* date);

// The phrase of a date from a file, as page HTML: the date is made HTML text first (which never
// changes its qualifier, separators or month names), then DatePhrase puts in the language's
// texts, which are the site owner's HTML.
[[nodiscard]] std::string DatePhraseHtml(LanguageHandle language, std::string_view date);

// Replaces the first month abbreviation of the text (JAN … DEC, any letter case, the earliest
// month of the calendar first, at its leftmost place, also inside a longer word) by the text of
// "month.1" … "month.12". Nothing for a text without one.
void ReplaceMonth(LanguageHandle language, std::string* text);

// Takes the qualifier word off the front of the date (with the spaces after it) and gives it;
// kNone leaves the date unchanged. Words match as tags do: "ESTIMATED" is EST.
DateQualifier TakeDateQualifier(std::string* date);
