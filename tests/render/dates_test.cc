/*
 * Checks how event dates are turned into phrases, how date and place are taken out of an event's
 * records, and how the two are written to a page. ReadDatePlace fills a DatePlace from a record
 * list, and WriteDatePlace writes one, as a phrase on a CGI page and with the date as recorded on
 * a generator page. The words come from language_, which the render fixture opens, so expected
 * texts such as "[no date]" are those of its language file.
 */
#include "render/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "render/render_fixture.h"
#include "support/record_text.h"

namespace {

using render_testing::Nbsp;
using testing_support::RecordTreeFromText;

class DatesTest : public render_testing::RenderTest {};

TEST_F(DatesTest, DatePhrasesFollowTheQualifier) {
  struct Case {
    std::string date;
    std::string phrase;
  };
  // Month names are replaced as plain three-letter matches, not as words: "DEC" in "DECEMBER"
  // becomes "December" and leaves "EMBER" behind. One month is replaced in each part, so in "MAR
  // DECEMBER" March is used up first and the rest stays.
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
    // DatePhrase rewrites its argument in place, so it gets a copy of the constant case.
    std::string date = c.date;
    DatePhrase(language_, &date);
    EXPECT_EQ(date, c.phrase);
  }
}

TEST_F(DatesTest, WithoutLanguageKeysThePartsRunTogether) {
  // The words and the spaces around them come from the language, so without it "BET", "MAR" and
  // "AND" become nothing. The two spaces in the result are those that stood on either side of
  // "MAR", and "1850" and "1852" touch.
  CloseLanguage(&language_);
  std::string date = "BET 3 MAR 1850 AND 1852";
  DatePhrase(language_, &date);
  EXPECT_EQ(date, "3  18501852");
}

TEST_F(DatesTest, ReadDatePlaceConsumesTheEvent) {
  // The order of PLAC and DATE does not matter, other records are skipped, and the first of two
  // DATE lines wins. Afterwards the whole list is gone, including the lines that were not used.
  RecordList event = RecordTreeFromText("1 SOUR @S1@\n1 PLAC Oslo\n1 DATE 1850\n1 DATE 1851\n");
  DatePlace dp;
  ReadDatePlace(&event, &dp);
  EXPECT_EQ(dp.date, "1850");
  EXPECT_EQ(dp.place, "Oslo");
  EXPECT_FALSE(dp.notRecorded);
  EXPECT_EQ(event, nullptr);
  RecordList empty = RecordTreeFromText("1 SOUR x\n");
  // `dp` still holds the values of the first event, so this shows the flag being set on a reused
  // object.
  ReadDatePlace(&empty, &dp);
  EXPECT_TRUE(dp.notRecorded);
}

TEST_F(DatesTest, WriteDatePlaceLayout) {
  struct Case {
    std::string name;
    // Filled in the order notRecorded, date, place.
    DatePlace dp;
    // Matters when there is a place without a date: true writes "[no date]" before the place,
    // false writes the place alone.
    bool dateRequired;
    std::string cgi;
    std::string generator;
  };
  const Case cases[] = {
      {"date and place",
       {false, "ABT 3 MAR 1850", "Bergen"},
       true,
       "about 3 March 1850" + Nbsp(9) + "Bergen",
       "ABT 3 MAR 1850" + Nbsp(9) + "Bergen"},
      {"date only", {false, "1850", ""}, true, "1850", "1850"},
      {"place only, date required",
       {false, "", "Bergen"},
       true,
       "[no date]" + Nbsp(9) + "Bergen",
       "[no date]" + Nbsp(9) + "Bergen"},
      {"place only, date not required", {false, "", "Bergen"}, false, "Bergen", "Bergen"},
      {"neither", {true, "", ""}, true, "[not recorded]", "[not recorded]"},
      {"hostile",
       {false, "ABT <b>1850</b>", "<script>&"},
       false,
       "about &lt;b&gt;1850&lt;/b&gt;" + Nbsp(9) + "&lt;script&gt;&amp;",
       "ABT &lt;b&gt;1850&lt;/b&gt;" + Nbsp(9) + "&lt;script&gt;&amp;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        Render(kCgiPage, [&](const Page& page) { WriteDatePlace(page, c.dp, c.dateRequired); }),
        c.cgi);
    // The generator keeps "ABT 3 MAR 1850" as recorded, but markup is escaped as on the CGI page.
    EXPECT_EQ(Render(kGeneratorPage,
                     [&](const Page& page) { WriteDatePlace(page, c.dp, c.dateRequired); }),
              c.generator);
  }
}

}  // namespace
