// The calendars and eras of dates: a single date of a date value ("JULIAN 12 AUG 1401",
// "@#DFRENCH R@ 3 VEND 11", "44 BCE") in words of the page language, the calendar named after
// the date when it is not the Gregorian one.
//
// GEDCOM 7 names the calendar by a word in front of the date (GREGORIAN, JULIAN, FRENCH_R,
// HEBREW, or an extension beginning with "_"); GEDCOM 5.5.1 by an escape ("@#DJULIAN@",
// "@#DFRENCH R@", "@#DHEBREW@", "@#DROMAN@", "@#DUNKNOWN@", "@#DGREGORIAN@"). An era behind the
// year: "BCE" (7.0) or "B.C." (5.5.1).
#pragma once

#include <string>

#include "localisation/language.h"

// Replaces one date (without qualifier: a whole date value has been split at its qualifier and
// range words before) by its words: the calendar marker is taken off the front and the era off
// the end; the month abbreviation of a Gregorian or Julian date becomes its name (ReplaceMonth);
// an era gives "Date.BCE" with the date; a calendar other than the Gregorian one gives
// "Date.calendar" with the date and the calendar's name ("Calendar.JULIAN", "Calendar.FRENCH_R",
// "Calendar.HEBREW", "Calendar.ROMAN", "Calendar.UNKNOWN"; an extension calendar by its name
// as written). A date with neither marker nor era is treated exactly as ReplaceMonth treats it.
// `date` is page HTML (a date from a file made HTML text first); the language's texts go in as
// they are.
void CalendarDatePhrase(LanguageHandle language, std::string* date);
