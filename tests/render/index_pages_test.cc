/*
 * Checks the pages that list people, for one database and for all databases reachable from it, and
 * the parts they are built from: the person heading, the view form and the search for related
 * databases. Each test writes small databases under short names, renders a page through the
 * fixture and compares exact HTML or counts markers in it. Crlf lets the expected text use plain
 * newlines where the page has CR LF. Pointers such as @b:F1@ lead from one database into another,
 * which is what the tests on several databases depend on.
 */
#include "render/index_pages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_bodies_fixture.h"
#include "render/page_style.h"
#include "render/person_heading.h"
#include "render/view_form.h"

namespace render_testing {
namespace {

class IndexPagesTest : public PageBodyTest {
 protected:
  // The width is passed on to Render and comes back in the page as w=80, in the hidden fields of
  // the forms and in each person's link.
  std::string Everyone(const std::string& db, bool complete, std::uint32_t width = 0) {
    auto context = Context(db, "");
    return Render(
        kCgiPage, [&](const Page& page) { WriteEveryone(page, *context, complete); }, width);
  }
  std::string ReallyEveryone(const std::string& db, bool complete) {
    auto context = Context(db, "");
    return Render(kCgiPage,
                  [&](const Page& page) { WriteReallyEveryone(page, *context, complete); });
  }
};

// F1 stands between two people, Cy has markup and an unclosed surname but no dates, and I4 follows
// the trailer. A correct walk therefore lists exactly three people.
constexpr std::string_view kThree =
    "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 BIRT\n2 DATE 1900\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n"
    "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 DEAT\n2 DATE 1950\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 NAME Cy <b>Lee\n0 TRLR\n0 @I4@ INDI\n1 NAME After the trailer\n";

// The mode button carries V=E+ to switch to the complete page. Ann has only a birth ("1900 - "),
// Bob only a death ("- 1950"), and Cy neither, yet the two non-breaking spaces still follow his
// name.
TEST_F(IndexPagesTest, EveryoneNamesOnlyListsTheIndividualsInFileOrder) {
  Database("family", std::string(kThree));
  EXPECT_EQ(Everyone("family", false, 80),
            Crlf("<form method=\"get\" action=\"tolvar.cmd\">\n"
                 "<input type=hidden name=\"D\" value=\"family\">\n"
                 "<input type=hidden name=\"V\" value=\"E+\">\n"
                 "<input type=hidden name=\"w\" value=\"80\">\n"
                 "<input type=\"submit\" value=\"[complete]\"></form>\n"
                 "<form method=\"get\" action=\"tolvar.cmd\">\n"
                 "<input type=hidden name=\"D\" value=\"family\">\n"
                 "<input type=hidden name=\"V\" value=\"F\">\n"
                 "<input type=hidden name=\"w\" value=\"80\">\n"
                 "<input type=\"text\" name=\"N\" value=\"\">\n"
                 "<input type=\"submit\" value=\"[find]\"></form>\n"
                 "<h2>[all people]</h2>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I1&w=80\">Ann Lee</a>&nbsp;&nbsp;1900 - <br>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I2&w=80\">Bob Lee</a>&nbsp;&nbsp;- 1950<br>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I3&w=80\">Cy &lt;b&gt;Lee</a>"
                 "&nbsp;&nbsp;<br>\n"
                 "<p>[total 3]</p>\n"));
}

TEST_F(IndexPagesTest, EveryoneCompleteHasNoButtonAndASectionPerPerson) {
  Database("family", std::string(kThree));
  const std::string page = Everyone("family", true);
  EXPECT_TRUE(page.starts_with("<h2>[all people]</h2>\r\n<h2>Ann Lee&nbsp;&nbsp;1900 - </h2>"))
      << page.substr(0, 200);
  std::size_t sections = 0;
  // Each section ends with this separator, so counting it counts the sections. The search resumes
  // one character further on, or it would find the same place forever.
  for (std::size_t at = page.find("<br><hr>\r\n"); at != std::string::npos;
       at = page.find("<br><hr>\r\n", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, 3u);
  // The family the walk passes between the people is read by Bob's section; the walk goes on.
  EXPECT_NE(page.find("<h2>Cy &lt;b&gt;Lee</h2>"), std::string::npos);
  EXPECT_TRUE(page.ends_with("<p>[total 3]</p>\r\n"));

  Database("empty", "0 HEAD\n0 TRLR\n");
  // With no individuals, the heading and a total of 0 are still written.
  EXPECT_EQ(Everyone("empty", true), Crlf("<h2>[all people]</h2>\n<p>[total 0]</p>\n"));
}

// Follows pointers from database to database and checks the order, the number of headings and the
// totals, in both modes.
TEST_F(IndexPagesTest, ReallyEveryoneListsEveryReachableDatabaseOnce) {
  // a points into b (a family and its members); b points back into a and into a database that
  // cannot be opened; c is reached only through a child of b.
  Database("a",
           "0 @I1@ INDI\n1 NAME In A\n1 FAMS @b:F1@\n0 @I2@ INDI\n1 NAME Also in A\n"
           "1 FAMC @b:F1@\n");
  Database("b",
           "0 @F1@ FAM\n1 HUSB @a:I1@\n1 WIFE @I5@\n1 CHIL @a:I2@\n"
           "0 @I5@ INDI\n1 NAME In B\n1 FAMS @F2@\n0 @F2@ FAM\n1 CHIL @c:I9@\n"
           "1 CHIL @nosuch:I1@\n");
  Database("c", "0 @I9@ INDI\n1 NAME In C\n");
  for (const bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "names only");
    const std::string page = ReallyEveryone("a", complete);
    // Names only, the search form of the requested database comes first.
    const std::string search = complete ? ""
                                        : Crlf("<form method=\"get\" action=\"tolvar.cmd\">\n"
                                               "<input type=hidden name=\"D\" value=\"a\">\n"
                                               "<input type=hidden name=\"V\" value=\"F\">\n"
                                               "<input type=\"text\" name=\"N\" value=\"\">\n"
                                               "<input type=\"submit\" value=\"[find]\"></form>\n");
    EXPECT_TRUE(page.starts_with(search +
                                 "<h2>[all databases]</h2>\r\n<h3>[database]: a.ged</h3>\r\n"));
    const std::size_t b = page.find("<br><hr><hr>\r\n<h3>[database]: b.ged</h3>\r\n");
    const std::size_t c = page.find("<br><hr><hr>\r\n<h3>[database]: c.ged</h3>\r\n");
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    // b is named directly by a, whereas c only turns up while b is being walked, so c has to come
    // later.
    EXPECT_LT(b, c);
    std::size_t headings = 0;
    for (std::size_t at = page.find("<h3>[database]"); at != std::string::npos;
         at = page.find("<h3>[database]", at + 1)) {
      ++headings;
    }
    // b points back to a twice, and still a gets only one heading. The database that fails to open
    // gets none.
    EXPECT_EQ(headings, 3u);
    EXPECT_EQ(page.find("nosuch.ged"), std::string::npos);
    // Totals are counted per database: 2 for a, and 1 for c at the very end of the page.
    EXPECT_NE(page.find("<p>[total 2]</p>\r\n<br><hr><hr>\r\n<h3>[database]: b.ged"),
              std::string::npos);
    EXPECT_TRUE(page.ends_with("<p>[total 1]</p>\r\n"));
    // No mode button: no button behind the search form.
    EXPECT_EQ(page.find("type=\"submit\"", search.size()), std::string::npos);
    // Closes a, b and c so that the second mode has to open and discover them again instead of
    // finding them open.
    CloseAllDatabases();
  }
}

// The databases are listed in the order they are met: a itself, b and c through the parents in F1,
// e through the family F5, then d through a child of F5.
TEST_F(IndexPagesTest, CollectPersonDatabasesFollowsFamiliesAndMembers) {
  Database("a",
           "0 @I1@ INDI\n1 FAMC @F1@\n1 FAMS @e:F5@\n0 @F1@ FAM\n1 HUSB @b:I1@\n"
           "1 WIFE @c:I1@\n1 CHIL @x:I1@\n");
  Database("e", "0 @F5@ FAM\n1 CHIL @I1@\n1 CHIL @d:I1@\n1 CHIL @nosuch:I1@\n");
  // x really exists, so its absence from the result comes from the rule about FAMC children and
  // not from a failed opening.
  for (const std::string name : {"b", "c", "d", "x"}) Database(name, "0 @I1@ INDI\n");
  GedcomDatabase* a = nullptr;
  ASSERT_TRUE(OpenDatabase("a", &a));
  RecordList person;
  // SeekRecord sets the position that ReadRecordTree reads from, so the two calls must stay in
  // this order.
  SeekRecord(a, "I1");
  ReadRecordTree(a, &person);
  // The list starts out holding a, which is why a comes first in the result.
  DatabaseList list(a);
  CollectPersonDatabases(a, &person, &list);
  std::vector<std::string> names;
  for (const GedcomDatabase* db : list.databases) names.push_back(db->name);
  // The FAMC family's children do not count; e's own child (I1 of e) is no new database.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "e", "d"}));
  // The record is used up by the call; a caller that still needs it has to read it again.
  EXPECT_EQ(person, nullptr);
}

TEST_F(IndexPagesTest, PersonHeadingIsNameAndLifeSpanAsHtml) {
  struct Case {
    std::string_view record;
    std::string_view heading;
  };
  // Record text is not HTML, so an "&amp;" in a name is escaped once more to "&amp;amp;", while
  // quotes may stay as they are outside an attribute. A full date is cut to its year, and without
  // any dates the separating spaces are left out as well.
  const Case cases[] = {
      {"1 NAME John /Smith/\n1 BIRT\n2 DATE 1850\n1 DEAT\n2 DATE 1921\n",
       "John Smith&nbsp;&nbsp;1850 - 1921"},
      {"1 NAME John /Smith/\n", "John Smith"},
      {"1 DEAT\n2 DATE 3 MAR 1921\n", "[no name]&nbsp;&nbsp;- 1921"},
      {"1 NAME A <i>&amp; \"B\"\n", "A &lt;i&gt;&amp;amp; \"B\""},
      {"", "[no name]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record));
    // A new name per row, P1 to P5, keeps a row from getting the database of the row before.
    const std::string id = "P" + std::to_string(++n);
    GedcomDatabase* db = Database(id, "0 @I1@ INDI\n" + std::string(c.record));
    RecordList record;
    SeekRecord(db, "I1");
    ReadRecordTree(db, &record);
    std::string heading;
    Render(kCgiPage, [&](const Page& page) { heading = PersonHeading(page, record.get()); });
    EXPECT_EQ(heading, c.heading);
    // The NAME line stays in the record, for the chart at the root of the person's section.
    std::string name;
    // The lookup must succeed exactly for the rows whose text contains a NAME line; the rows
    // without one expect false.
    EXPECT_EQ(FindSubRecordText("NAME", record.get(), &name),
              std::string(c.record).find("NAME") != std::string::npos);
  }
}

// These values end up inside quoted attributes, so here a double quote must become &quot;, unlike
// in a person heading. That applies to the button's label as well as to the hidden fields.
TEST_F(IndexPagesTest, ViewFormEscapesItsValues) {
  GedcomDatabase* db = Database("family", "0 @I1@ INDI\n");
  EXPECT_EQ(Render(kCgiPage,
                   [&](const Page& page) {
                     WriteViewForm(page, *db, "I<1\"", "D+", "Say \"more\" & <less>");
                   }),
            Crlf("<form method=\"get\" action=\"tolvar.cmd\">\n"
                 "<input type=hidden name=\"D\" value=\"family\">\n"
                 "<input type=hidden name=\"P\" value=\"I&lt;1&quot;\">\n"
                 "<input type=hidden name=\"V\" value=\"D+\">\n"
                 "<input type=\"submit\" value=\"Say &quot;more&quot; &amp; &lt;less&gt;\">"
                 "</form>\n"));
}

}  // namespace
}  // namespace render_testing
