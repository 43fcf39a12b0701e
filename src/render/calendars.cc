/*
 * Rewrites a single date in place as words. CalendarDatePhrase takes the calendar marker off the
 * front, then the era off the end, and only then translates the month, so that ReplaceMonth sees
 * the bare date. The phrases are put on from the inside out: the era around the date, the calendar
 * around both. A marker that is not recognised stays in the text, and the date counts as
 * Gregorian.
 */
#include "render/calendars.h"

#include <array>
#include <string_view>

#include "foundation/ascii_case.h"
#include "render/dates.h"

namespace {

enum class Calendar { kGregorian, kJulian, kFrench, kHebrew, kRoman, kUnknown, kExtension };

struct CalendarName {
  std::string_view word;    // the GEDCOM 7 word, or the name inside a 5.5.1 escape
  Calendar calendar;
  std::string_view key;     // the language key of its name; empty for the Gregorian calendar
};

// TakeCalendar relies on two positions: the Gregorian entry must stay first and the extension
// entry last.
constexpr std::array<CalendarName, 8> kCalendars = {{
    {"GREGORIAN", Calendar::kGregorian, ""},
    {"JULIAN", Calendar::kJulian, "Calendar.JULIAN"},
    {"FRENCH_R", Calendar::kFrench, "Calendar.FRENCH_R"},
    {"FRENCH R", Calendar::kFrench, "Calendar.FRENCH_R"},
    {"HEBREW", Calendar::kHebrew, "Calendar.HEBREW"},
    {"ROMAN", Calendar::kRoman, "Calendar.ROMAN"},
    {"UNKNOWN", Calendar::kUnknown, "Calendar.UNKNOWN"},
    {"_", Calendar::kExtension, ""},
}};

const CalendarName* FindCalendar(std::string_view word) {
  for (const CalendarName& name : kCalendars) {
    // The "_" entry stands for every extension name and is no word to compare with; TakeCalendar
    // picks it itself.
    if (name.calendar == Calendar::kExtension) continue;
    if (EqualIgnoringAsciiCase(word, name.word)) return &name;
  }
  return nullptr;
}

// For a text of blanks alone, the minimum turns npos into the size and the first erase empties the
// text; in the second, npos + 1 wraps to 0, which is within range.
void TrimBlanks(std::string* text) {
  text->erase(0, std::min(text->find_first_not_of(' '), text->size()));
  text->erase(std::min(text->find_last_not_of(' ') + 1, text->size()));
}

// Takes the calendar marker off the front of `date`: the calendar, and for an extension its
// name in `*extension`. The Gregorian calendar when there is none.
const CalendarName* TakeCalendar(std::string* date, std::string* extension) {
  static const CalendarName& gregorian = kCalendars[0];
  if (date->starts_with("@#D") || date->starts_with("@#d")) {
    const std::size_t close = date->find('@', 3);
    if (close == std::string::npos) return &gregorian;
    // For "@#DFRENCH R@ 3 VEND 11" `close` is 11, so the name is the 8 characters from 3, "FRENCH
    // R", and the erase below removes 12 characters.
    const CalendarName* name = FindCalendar(std::string_view(*date).substr(3, close - 3));
    if (name == nullptr) return &gregorian;
    date->erase(0, close + 1);
    TrimBlanks(date);
    return name;
  }
  const std::size_t blank = date->find(' ');
  if (blank == std::string::npos) return &gregorian;
  const std::string_view word = std::string_view(*date).substr(0, blank);
  const CalendarName* name = FindCalendar(word);
  if (name == nullptr && word.size() > 1 && word.front() == '_') {
    *extension = word.substr(1);
    name = &kCalendars.back();
  }
  if (name == nullptr) return &gregorian;
  // `word` is a view into `*date`, so the extension's name has to be copied out before this erase.
  date->erase(0, blank);
  TrimBlanks(date);
  return name;
}

// Takes the era off the end of `date`: true when it said "before the common era".
bool TakeEra(std::string* date) {
  for (const std::string_view era : {std::string_view(" BCE"), std::string_view(" B.C.")}) {
    // The size must be greater, not equal, so an era with nothing before it is left alone. "44
    // BCE" has 6 characters and loses 4, which leaves "44".
    if (date->size() > era.size() &&
        EqualIgnoringAsciiCase(std::string_view(*date).substr(date->size() - era.size()), era)) {
      date->erase(date->size() - era.size());
      TrimBlanks(date);
      return true;
    }
  }
  return false;
}

}  // namespace

void CalendarDatePhrase(LanguageHandle language, std::string* date) {
  std::string extension;
  const CalendarName* calendar = TakeCalendar(date, &extension);
  const bool beforeCommonEra = TakeEra(date);
  if (calendar->calendar == Calendar::kGregorian || calendar->calendar == Calendar::kJulian) {
    ReplaceMonth(language, date);
  }
  if (beforeCommonEra) *date = GetTextA(language, "Date.BCE", *date);
  if (calendar->calendar == Calendar::kExtension) {
    *date = GetTextAB(language, "Date.calendar", *date, extension);
  } else if (!calendar->key.empty()) {
    *date = GetTextAB(language, "Date.calendar", *date, GetText(language, calendar->key));
  }
}
