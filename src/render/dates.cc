/*
 * Takes the date and place out of an event's record lines and writes them as HTML in the page
 * language. TakeDatePlace fills a DatePlace, which WriteDatePlace lays out, sending the date
 * through DatePhraseHtml when the page style asks for phrases. DatePhrase first takes the
 * qualifier off the text, then puts each remaining date into words with CalendarDatePhrase, and
 * last sets the result into the qualifier's language text.
 */
#include "render/dates.h"

#include <array>
#include <string_view>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "gedcom/gedcom_lines.h"
#include "render/calendars.h"

namespace {

// Three capitals a month without separators, so month n, counted from 0, starts at 3 * n: MAR,
// with n = 2, is at 6. ReplaceMonth relies on this spacing.
constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

struct QualifierWord {
  std::string_view word;
  DateQualifier qualifier;
};

// In the order they are tried: the first that matches wins.
constexpr std::array<QualifierWord, 8> kQualifiers = {{
    {"ABT", DateQualifier::kAbout},
    {"CAL", DateQualifier::kCalculated},
    {"EST", DateQualifier::kEstimated},
    {"FROM", DateQualifier::kFrom},
    {"TO", DateQualifier::kTo},
    {"BEF", DateQualifier::kBefore},
    {"AFT", DateQualifier::kAfter},
    {"BET", DateQualifier::kBetween},
}};

// The phrase key of a qualifier with one date.
std::string_view PhraseKey(DateQualifier qualifier) {
  switch (qualifier) {
    case DateQualifier::kAbout:
      return "Date.about";
    case DateQualifier::kCalculated:
      return "Date.calculated";
    case DateQualifier::kEstimated:
      return "Date.estimated";
    case DateQualifier::kFrom:
      return "Date.from";
    case DateQualifier::kTo:
      return "Date.to";
    case DateQualifier::kBefore:
      return "Date.before";
    case DateQualifier::kAfter:
      return "Date.after";
    case DateQualifier::kBetween:
      return "Date.between";
    case DateQualifier::kNone:
      break;
  }
  return {};
}

void TrimLeadingSpaces(std::string* text) {
  // For a text of spaces alone the search gives npos, which min turns into the size, so the whole
  // text goes.
  text->erase(0, std::min(text->find_first_not_of(' '), text->size()));
}

void TrimTrailingSpaces(std::string* text) {
  // With nothing but spaces, npos + 1 wraps to 0 and the whole text is erased.
  text->erase(std::min(text->find_last_not_of(' ') + 1, text->size()));
}

}  // namespace

void TakeDatePlace(RecordList* event, DatePlace* dp) {
  RecordList dateLines;
  if (TakeSubRecord("DATE", event, &dp->date, &dateLines)) {
    FindSubRecordText("PHRASE", dateLines.get(), &dp->datePhrase);
  }
  TakeSubRecordText("PLAC", event, &dp->place);
  // Set last because it depends on all three texts; a PHRASE below an empty DATE is enough to
  // count as recorded.
  dp->notRecorded = dp->date.empty() && dp->place.empty() && dp->datePhrase.empty();
}

void ReadDatePlace(RecordList* event, DatePlace* dp) {
  TakeDatePlace(event, dp);
  FreeTree(event);
}

void ReplaceMonth(LanguageHandle language, std::string* text) {
  if (text->size() < 3) return;
  // The month is the outer loop, so calendar order beats position: in "DEC JAN" it is JAN that is
  // replaced, and DEC stays.
  for (std::size_t month = 0; month < 12; ++month) {
    const std::string_view abbreviation = kMonths.substr(3 * month, 3);
    for (std::size_t at = 0; at + 3 <= text->size(); ++at) {
      if (AsciiUpper((*text)[at]) != abbreviation[0] ||
          AsciiUpper((*text)[at + 1]) != abbreviation[1] ||
          AsciiUpper((*text)[at + 2]) != abbreviation[2]) {
        continue;
      }
      const std::string name = GetText(language, "month." + std::to_string(month + 1));
      text->replace(at, 3, name);
      CutInPlace(*text, kLineCapacity);
      // Stops after one replacement, so the letters of the inserted name are not searched in turn.
      return;
    }
  }
}

DateQualifier TakeDateQualifier(std::string* date) {
  for (const QualifierWord& q : kQualifiers) {
    if (MatchTag(date, q.word)) return q.qualifier;
  }
  return DateQualifier::kNone;
}

void DatePhrase(LanguageHandle language, std::string* date) {
  const DateQualifier qualifier = TakeDateQualifier(date);
  TrimLeadingSpaces(date);
  if (qualifier == DateQualifier::kFrom || qualifier == DateQualifier::kBetween) {
    const std::string_view separator = qualifier == DateQualifier::kFrom ? "TO" : "AND";
    // The qualifier is gone by now: "BET 3 MAR 1850 AND 1852" has become "3 MAR 1850 AND 1852",
    // with AND at 11. The first date is cut before it, the second starts at 14, and the spaces
    // around AND are trimmed.
    const std::size_t at = date->find(separator);
    if (at != std::string::npos) {
      std::string first = date->substr(0, at);
      std::string second = date->substr(at + separator.size());
      TrimTrailingSpaces(&first);
      TrimLeadingSpaces(&second);
      CalendarDatePhrase(language, &first);
      CalendarDatePhrase(language, &second);
      *date =
          GetTextAB(language, qualifier == DateQualifier::kFrom ? "Date.fromto" : "Date.between",
                    first, second);
      return;
    }
  }
  // Single dates come here, and so do FROM without TO and BET without AND; the latter gets "?" for
  // its missing end.
  CalendarDatePhrase(language, date);
  if (qualifier == DateQualifier::kNone) return;
  if (qualifier == DateQualifier::kBetween) {
    *date = GetTextAB(language, "Date.between", *date, "?");
  } else {
    *date = GetTextA(language, PhraseKey(qualifier), *date);
  }
}

std::string DatePhraseHtml(LanguageHandle language, std::string_view date) {
  std::string phrase;
  AppendHtmlText(&phrase, date);
  DatePhrase(language, &phrase);
  return phrase;
}

void WriteDatePlace(const Page& page, const DatePlace& dp, bool dateRequired) {
  OutputSink& out = page.out;
  if (dp.notRecorded) {
    out.Write(GetText(page.language, "Person.NotRecorded"));
    return;
  }
  // A PHRASE alone counts as a date here, so the place after it still gets the gap.
  const bool hasDate = !dp.date.empty() || !dp.datePhrase.empty();
  if (dp.date.empty() && dp.datePhrase.empty() && dateRequired) {
    out.Write(GetText(page.language, "Person.DateNotRecorded"));
  } else if (page.style.eventDatesAsPhrases) {
    out.Write(DatePhraseHtml(page.language, dp.date));
  } else {
    WriteHtmlText(out, dp.date);
  }
  if (!dp.datePhrase.empty()) {
    if (!dp.date.empty()) out.Write(" (");
    WriteHtmlText(out, dp.datePhrase);
    if (!dp.date.empty()) out.Write(")");
  }
  if (!dp.place.empty()) {
    if (hasDate || dateRequired) {
      out.Write("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    }
    WriteHtmlText(out, dp.place);
  }
}
