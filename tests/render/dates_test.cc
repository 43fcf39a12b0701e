/*
 * Checks how date, place and age values taken from records become display text. DatePhrase
 * rewrites a string in place with words from the fixture's language_, and DatePhraseHtml does the
 * same job for calendars and eras with a returned string. ReadDatePlace empties an event's record
 * list into a DatePlace, which WriteDatePlace then lays out in either page style. Most tests are
 * tables of input and exact output, with SCOPED_TRACE naming the row that fails.
 */
#include "render/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "render/ages.h"
#include "render/render_fixture.h"
#include "support/record_text.h"

namespace {

using render_testing::Nbsp;
using testing_support::RecordTreeFromText;

class DatesTest : public render_testing::RenderTest {};

// Matching works on letters, not on whole words: in "DECEMBER 1900" only DEC is replaced, so EMBER
// stays behind the full month name. Text with no known qualifier or month, such as "JA" or the
// empty string, comes back unchanged.
TEST_F(DatesTest, DatePhrasesFollowTheQualifier) {
  struct Case {
    std::string date;
    std::string phrase;
  };
  const Case cases[] = {
      {"12 DEC 1900", "12 December 1900"},
      {"12 dec 1900", "12 December 1900"},
      {"ABT 1850", "about 1850"},
      {"CAL 1850", "calculated 1850"},
      {"EST 1850", "estimated 1850"},
      {"ESTIMATED 1850", "estimated IMATED 1850"},  // qualifiers match as tags do
      {"BEF 1 JAN 1900", "before 1 January 1900"},
      {"AFT 1900", "after 1900"},
      {"FROM 1900 TO 1910", "from 1900 to 1910"},
      {"FROM 1900", "from 1900"},
      {"TO 1910", "to 1910"},
      // Each part of a range gets its own month, though February comes first in the calendar.
      {"BET 1 MAR 1850 AND 2 FEB 1851", "between 1 March 1850 and 2 February 1851"},
      {"BET 1850", "between 1850 and ?"},
      // The separator is found in capitals only.
      {"bet 1850 and 1860", "between 1850 and 1860 and ?"},
      {"INT 1850 (guess)", "INT 1850 (guess)"},
      {"MAR DECEMBER", "March DECEMBER"},  // the earliest month of the calendar wins
      {"DECEMBER 1900", "DecemberEMBER 1900"},
      {"JA", "JA"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    // DatePhrase writes its result over its input, so each row works on a copy of the const table
    // entry.
    std::string date = c.date;
    DatePhrase(language_, &date);
    EXPECT_EQ(date, c.phrase);
  }
}

// A word the language lacks becomes empty text while its source word is still removed. BET goes
// with its blank, MAR leaves the blanks from both its sides ("3  1850"), and AND leaves nothing,
// so 1852 follows directly.
TEST_F(DatesTest, WithoutLanguageKeysThePartsRunTogether) {
  CloseLanguage(&language_);
  std::string date = "BET 3 MAR 1850 AND 1852";
  DatePhrase(language_, &date);
  EXPECT_EQ(date, "3  18501852");
}

TEST_F(DatesTest, ReadDatePlaceConsumesTheEvent) {
  // PLAC stands before DATE and DATE occurs twice, which shows that line order does not matter and
  // that the first DATE wins. The list is null afterwards, so even the unused SOUR line is
  // consumed.
  RecordList event = RecordTreeFromText("1 SOUR @S1@\n1 PLAC Oslo\n1 DATE 1850\n1 DATE 1851\n");
  DatePlace dp;
  ReadDatePlace(&event, &dp);
  EXPECT_EQ(dp.date, "1850");
  EXPECT_EQ(dp.place, "Oslo");
  EXPECT_FALSE(dp.notRecorded);
  EXPECT_EQ(event, nullptr);
  RecordList empty = RecordTreeFromText("1 SOUR x\n");
  // The same dp is used again on purpose: notRecorded has to turn true although the first call
  // left it false.
  ReadDatePlace(&empty, &dp);
  EXPECT_TRUE(dp.notRecorded);
}

// The two expected strings differ only in the date: the CGI page spells it out, while the
// generator page keeps the wording of the record. Both escape markup.
TEST_F(DatesTest, WriteDatePlaceLayout) {
  struct Case {
    std::string name;
    DatePlace dp;
    bool dateRequired;
    std::string cgi;
    std::string generator;
  };
  // The DatePlace values are notRecorded, date, place and phrase, in that order. dateRequired
  // matters when there is a place but no date: it decides whether "[no date]" and the gap precede
  // the place.
  const Case cases[] = {
      {"date and place",
       {false, "ABT 3 MAR 1850", "Bergen", ""},
       true,
       "about 3 March 1850" + Nbsp(9) + "Bergen",
       "ABT 3 MAR 1850" + Nbsp(9) + "Bergen"},
      {"date only", {false, "1850", "", ""}, true, "1850", "1850"},
      {"place only, date required",
       {false, "", "Bergen", ""},
       true,
       "[no date]" + Nbsp(9) + "Bergen",
       "[no date]" + Nbsp(9) + "Bergen"},
      {"place only, date not required", {false, "", "Bergen", ""}, false, "Bergen", "Bergen"},
      {"neither", {true, "", "", ""}, true, "[not recorded]", "[not recorded]"},
      {"hostile",
       {false, "ABT <b>1850</b>", "<script>&", ""},
       false,
       "about &lt;b&gt;1850&lt;/b&gt;" + Nbsp(9) + "&lt;script&gt;&amp;",
       "ABT &lt;b&gt;1850&lt;/b&gt;" + Nbsp(9) + "&lt;script&gt;&amp;"},
      // GEDCOM 7: the PHRASE of a date after it, or in its place.
      {"date with phrase",
       {false, "JULIAN 1 MAR 1750", "Bergen", "Lady <Day>"},
       true,
       "1 March 1750 [julian] (Lady &lt;Day&gt;)" + Nbsp(9) + "Bergen",
       "JULIAN 1 MAR 1750 (Lady &lt;Day&gt;)" + Nbsp(9) + "Bergen"},
      {"phrase without date", {false, "", "", "Spring"}, true, "Spring", "Spring"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        Render(kCgiPage, [&](const Page& page) { WriteDatePlace(page, c.dp, c.dateRequired); }),
        c.cgi);
    EXPECT_EQ(Render(kGeneratorPage,
                     [&](const Page& page) { WriteDatePlace(page, c.dp, c.dateRequired); }),
              c.generator);
  }
}

}  // namespace

namespace {

class CalendarsTest : public render_testing::RenderTest {};

// A calendar keyword or escape leaves the front of its date and returns as a bracketed suffix,
// except for Gregorian, which gets none. Each part of a range is handled by itself, so one part
// can be marked [julian] and the other not.
TEST_F(CalendarsTest, CalendarsErasAndDualYears) {
  struct Case {
    std::string date;
    std::string phrase;
  };
  // An escape outside the known set, @#DNOSUCH@, stays as text while the month behind it is still
  // spelled out. French and Hebrew month codes are kept as written.
  const Case cases[] = {
      {"GREGORIAN 12 AUG 1601", "12 August 1601"},
      {"JULIAN 12 AUG 1401", "12 August 1401 [julian]"},
      {"@#DJULIAN@ 12 AUG 1401", "12 August 1401 [julian]"},
      {"@#DGREGORIAN@ OCT 1582", "October 1582"},
      {"12 AUG 1401 BCE", "12 August 1401 BCE"},
      {"JULIAN OCT 44 BCE", "October 44 BCE [julian]"},
      {"44 B.C.", "44 BCE"},
      {"FRENCH_R 27 THER 77", "27 THER 77 [french]"},
      {"@#DFRENCH R@ 3 VEND 11", "3 VEND 11 [french]"},
      {"HEBREW 26 TVT 27", "26 TVT 27 [hebrew]"},
      {"@#DHEBREW@ 1 TSH 5700", "1 TSH 5700 [hebrew]"},
      {"@#DROMAN@ 753", "753 [roman]"},
      {"@#DUNKNOWN@ 17", "17 [unknown-calendar]"},
      {"_MAYAN 13 BAKTUN", "13 BAKTUN [MAYAN]"},
      {"@#DNOSUCH@ 1 JAN 1900", "@#DNOSUCH@ 1 January 1900"},
      {"ABT JULIAN 1401", "about 1401 [julian]"},
      {"FROM JULIAN 730 BCE TO GREGORIAN 20 MAR 800", "from 730 BCE [julian] to 20 March 800"},
      {"BET @#DJULIAN@ 1 MAR 1700 AND @#DJULIAN@ 1701", "between 1 March 1700 [julian] and 1701 "
                                                         "[julian]"},
      // 5.5.1's dual years stay as written.
      {"11 FEB 1750/51", "11 February 1750/51"},
      {"BEF MAR 1750/51", "before March 1750/51"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(DatePhraseHtml(language_, c.date), c.phrase);
  }
}

// An age is put into words only if it parses completely; otherwise the text is shown as written,
// with markup escaped. The < or > sign is taken off first, so "< <b>" still gets its "less than"
// wording.
TEST_F(CalendarsTest, AgesInWords) {
  struct Case {
    std::string age;
    std::string words;
  };
  // Only the number 1 takes the singular, so "0y" gives "0 years". Units are not carried over: 30
  // months stay 30 months. 99999999999 exceeds 4294967295, the largest unsigned 32-bit value.
  const Case cases[] = {
      {"25y 3m", "25 years 3 months"},
      {"1y 1m 1w 1d", "1 year 1 month 1 week 1 day"},
      {"0y", "0 years"},
      {"< 1y", "[less than 1 year]"},
      {">99y 11m", "[more than 99 years 11 months]"},
      {"  6d ", "6 days"},
      {"1y 30m", "1 year 30 months"},
      {"INFANT", "infant"},
      {"stillborn", "stillborn"},
      {"CHILD", "child"},
      {"76", "76"},               // no unit: as written
      {"3m 2y", "3m 2y"},         // parts out of order: as written
      {"5y5m", "5y5m"},           // no blank between parts: as written
      {"< <b>", "[less than &lt;b&gt;]"},
      {"99999999999y", "99999999999y"},  // beyond 32 bits: as written
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    EXPECT_EQ(AgePhraseHtml(language_, c.age), c.words);
  }
}

}  // namespace
