/*
 * Checks the descendant and ancestor lists and the person view of the CGI page, on small family
 * databases written for each test. A test opens its databases first, then renders through a fresh
 * context for the requested person. The output is either compared as HTML built with the line
 * helpers or reduced to entries such as "1.1 I3", which show numbering and order. Further cases
 * cover loops, the limits on generations and entries, and people whose database cannot be opened.
 */
#include "render/relative_lists.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_bodies_fixture.h"
#include "render/page_style.h"

namespace render_testing {
namespace {

using Entries = std::vector<std::string>;

// John has two families of two children each; his son Tom has a daughter.
constexpr std::string_view kSmiths =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMS @F1@\n1 FAMS @F2@\n"
    "0 @I2@ INDI\n1 NAME Mary /Jones/\n1 SEX F\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 NAME Tom /Smith/\n1 SEX M\n1 FAMC @F1@\n1 FAMS @F3@\n"
    "0 @I4@ INDI\n1 NAME Sue /Smith/\n1 FAMC @F1@\n"
    "0 @I5@ INDI\n1 NAME Ann /Brown/\n1 SEX F\n1 FAMS @F2@\n"
    "0 @I6@ INDI\n1 NAME Bob /Smith/\n1 FAMC @F2@\n"
    "0 @I7@ INDI\n1 NAME Liz /Smith/\n1 FAMC @F2@\n"
    "0 @I8@ INDI\n1 NAME Kim /Smith/\n1 FAMC @F3@\n"
    "0 @I9@ INDI\n1 NAME Eve /Green/\n1 SEX F\n1 FAMS @F3@\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n1 CHIL @I4@\n"
    "0 @F2@ FAM\n1 HUSB @I1@\n1 WIFE @I5@\n1 CHIL @I6@\n1 CHIL @I7@\n"
    "0 @F3@ FAM\n1 HUSB @I3@\n1 WIFE @I9@\n1 CHIL @I8@\n"
    "0 TRLR\n";

// The database name in D is fixed to "family", so the helper fits just the entries of a database
// with that name.
std::string Link(std::string_view id, std::string_view name) {
  return "<a href=\"tolvar.cmd?D=family&P=" + std::string(id) + "\">" + std::string(name) + "</a>";
}

// A names-only line of a person: "<br>", the indent, the label, the link with its life span.
std::string PersonLine(int generation, std::string_view label, std::string_view id,
                       std::string_view name, std::string_view lifespan = "") {
  // The indent grows by six no-break spaces per generation, the first included: 6, 12, 18. The two
  // spaces after the link are written even when the life span is empty.
  return "<br>" + Nbsp(6 * generation) + std::string(label) + Nbsp(3) + "\n" + Link(id, name) +
         Nbsp(2) + std::string(lifespan) + "\n";
}

// Indented one generation deeper than the person, so a spouse lines up with the children:
// generation 1 gives 12 spaces, as PersonLine does for generation 2.
std::string SpouseLine(int generation, std::string_view id, std::string_view name) {
  return "<br>\n" + Nbsp(6 * (generation + 1)) + "<em>(+ " + Link(id, name) + ")</em>\n";
}

class RelativeListsTest : public PageBodyTest {
 protected:
  // `complete` chooses between whole person sections and the names-only list. A width other than 0
  // turns up as the hidden field w of the form.
  std::string Descendants(const std::string& db, const std::string& id, bool complete,
                          std::uint32_t limit = kRelativeEntryLimit, std::uint32_t width = 0) {
    // A new context for each call, since writing a person's section takes the record out of it.
    auto context = Context(db, id);
    return Render(
        kCgiPage, [&](const Page& page) { WriteDescendants(page, *context, complete, limit); },
        width);
  }
  std::string Ancestors(const std::string& db, const std::string& id, bool complete,
                        std::uint32_t limit = kRelativeEntryLimit) {
    auto context = Context(db, id);
    return Render(kCgiPage,
                  [&](const Page& page) { WriteAncestors(page, *context, complete, limit); });
  }
};

TEST_F(RelativeListsTest, DescendantsNamesOnlyNumberChildrenAcrossFamilies) {
  Database("family", kSmiths);
  // The order is depth first: Tom's daughter 1.1.1 comes before his sister 1.2. John's second
  // family goes on counting where the first stopped, so Bob is 1.3 and not 1.1. V holds "D+", the
  // value for the view that the button leads to, not for the one shown.
  EXPECT_EQ(
      Descendants("family", "I1", false),
      Crlf("<form method=\"get\" action=\"tolvar.cmd\">\n"
           "<input type=hidden name=\"D\" value=\"family\">\n"
           "<input type=hidden name=\"P\" value=\"I1\">\n"
           "<input type=hidden name=\"V\" value=\"D+\">\n"
           "<input type=\"submit\" value=\"[complete]\"></form>\n"
           "<h2>[direct descendants]</h2>\n" +
           PersonLine(1, "1", "I1", "John Smith", "1850 - ") + SpouseLine(1, "I2", "Mary Jones") +
           PersonLine(2, "1.1", "I3", "Tom Smith") + SpouseLine(2, "I9", "Eve Green") +
           PersonLine(3, "1.1.1", "I8", "Kim Smith") + PersonLine(2, "1.2", "I4", "Sue Smith") +
           SpouseLine(1, "I5", "Ann Brown") + PersonLine(2, "1.3", "I6", "Bob Smith") +
           PersonLine(2, "1.4", "I7", "Liz Smith")));
}

TEST_F(RelativeListsTest, DescendantsCompleteWriteSectionsWithoutSpouseLines) {
  Database("family", kSmiths);
  const std::string page = Descendants("family", "I1", true, kRelativeEntryLimit, 80);
  EXPECT_TRUE(
      page.starts_with(Crlf("<form method=\"get\" action=\"tolvar.cmd\">\n"
                            "<input type=hidden name=\"D\" value=\"family\">\n"
                            "<input type=hidden name=\"P\" value=\"I1\">\n"
                            "<input type=hidden name=\"V\" value=\"D\">\n"
                            "<input type=hidden name=\"w\" value=\"80\">\n"
                            "<input type=\"submit\" value=\"[names only]\"></form>\n")));
  EXPECT_EQ(page.find("<em>(+"), std::string::npos);
  // Each person's section, in list order, opened by "<br><hr>" and closed by "<br>".
  std::size_t at = 0;
  for (const std::string_view heading :
       {"1</font>&nbsp;&nbsp;&nbsp;John Smith&nbsp;&nbsp;1850 - </h2>",
        "1.1</font>&nbsp;&nbsp;&nbsp;Tom Smith</h2>",
        "1.1.1</font>&nbsp;&nbsp;&nbsp;Kim Smith</h2>",
        "1.2</font>&nbsp;&nbsp;&nbsp;Sue Smith</h2>", "1.3</font>&nbsp;&nbsp;&nbsp;Bob Smith</h2>",
        "1.4</font>&nbsp;&nbsp;&nbsp;Liz Smith</h2>"}) {
    SCOPED_TRACE(std::string(heading));
    const std::size_t found = page.find("<font color=RED>" + std::string(heading), at);
    // Each search starts at the last hit, so a section out of order is not found. ASSERT stops the
    // test there, because with npos in `at` the later searches would fail as well.
    ASSERT_NE(found, std::string::npos);
    EXPECT_NE(page.rfind("<br><hr>", found), std::string::npos);
    at = found;
  }
  EXPECT_TRUE(page.ends_with("<br>\r\n"));
}

TEST_F(RelativeListsTest, AncestorsFatherLineFirstAndOnlyTheFirstFamc) {
  Database("family",
           "0 @I1@ INDI\n1 NAME Child\n1 FAMC @F1@\n1 FAMC @F9@\n"
           "0 @I2@ INDI\n1 NAME Father\n1 SEX M\n1 FAMC @F2@\n"
           "0 @I3@ INDI\n1 NAME Mother\n1 SEX F\n"
           "0 @I4@ INDI\n1 NAME Grandfather\n0 @I5@ INDI\n1 NAME Grandmother\n"
           "0 @I8@ INDI\n1 NAME Other father\n"
           "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I5@\n"
           "0 @F9@ FAM\n1 HUSB @I8@\n");
  const std::string names = Ancestors("family", "I1", false);
  EXPECT_TRUE(names.find("<input type=hidden name=\"V\" value=\"A+\">") != std::string::npos);
  EXPECT_NE(names.find("<h2>[direct ancestors]</h2>\r\n"), std::string::npos);
  // The ? stands for the requested person, who has no SEX line. A label grows by M for a father
  // and F for a mother, so ?MF is the father's mother. The father's whole line comes before the
  // mother. I8, who is reached through the second FAMC, does not show up.
  EXPECT_EQ(ListedEntries(names), (Entries{"? I1", "?M I2", "?MM I4", "?MF I5", "?F I3"}));
  // Generation 3 is indented by eighteen no-break spaces.
  EXPECT_NE(names.find(Crlf(PersonLine(3, "?MM", "I4", "Grandfather"))), std::string::npos);

  // Complete: the sections in the same order; the requested person's SEX line is the label.
  Database("sexed",
           "0 @I1@ INDI\n1 NAME Child\n1 SEX f\n1 FAMC @F1@\n"
           "0 @I2@ INDI\n1 NAME Father\n0 @F1@ FAM\n1 HUSB @I2@\n");
  const std::string complete = Ancestors("sexed", "I1", true);
  // The value of the SEX line is kept as written: a lower-case f is the child's label, and the
  // father's becomes fM.
  const std::size_t child = complete.find("<font color=RED>f</font>&nbsp;&nbsp;&nbsp;Child</h2>");
  const std::size_t father =
      complete.find("<font color=RED>fM</font>&nbsp;&nbsp;&nbsp;Father</h2>");
  ASSERT_NE(child, std::string::npos);
  ASSERT_NE(father, std::string::npos);
  EXPECT_LT(child, father);
  EXPECT_EQ(complete.find("[sex]"), std::string::npos);  // taken as the label
}

TEST_F(RelativeListsTest, LoopsAreWrittenButNotFollowed) {
  struct Case {
    std::string_view name;
    std::string_view family;
    std::string_view other;  // database "other", when the case needs one
    bool ancestors;
    Entries listed;
  };
  // Loops are looked for along one line of relatives, not over the whole list. In the last case I4
  // is reached through both parents and is listed under each, as ?MM and ?FM. In a loop the
  // repeated person gets an entry with nothing below it: ?M I1 ends the first case, 1.1.1 I1 the
  // second.
  const std::vector<Case> cases = {
      {"own father",
       "0 @I1@ INDI\n1 FAMC @F1@\n0 @F1@ FAM\n1 HUSB @I1@\n",
       "",
       true,
       {"? I1", "?M I1"}},
      {"families pointing at each other",
       "0 @I1@ INDI\n1 FAMS @F1@\n0 @I2@ INDI\n1 FAMS @F2@\n"
       "0 @F1@ FAM\n1 CHIL @I2@\n0 @F2@ FAM\n1 CHIL @I1@\n",
       "",
       false,
       {"1 I1", "1.1 I2", "1.1.1 I1"}},
      {"across databases",
       "0 @I1@ INDI\n1 FAMC @other:F1@\n",
       "0 @F1@ FAM\n1 HUSB @family:I1@\n1 WIFE @I7@\n0 @I7@ INDI\n1 FAMC @F1@\n",
       true,
       {"? I1", "?M I1", "?F I7", "?FM I1", "?FF I7"}},
      {"pedigree collapse is listed each time",
       "0 @I1@ INDI\n1 FAMC @F1@\n0 @I2@ INDI\n1 FAMC @F2@\n0 @I3@ INDI\n1 FAMC @F2@\n"
       "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I5@\n"
       "0 @I4@ INDI\n0 @I5@ INDI\n",
       "",
       true,
       {"? I1", "?M I2", "?MM I4", "?MF I5", "?F I3", "?FM I4", "?FF I5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    Database("family", c.family);
    if (!c.other.empty()) Database("other", c.other);
    const std::string page =
        c.ancestors ? Ancestors("family", "I1", false) : Descendants("family", "I1", false);
    // The links of entries in the other database name it; only the identifiers count here.
    EXPECT_EQ(ListedEntries(page), c.listed);
    // The next case writes a database of the same name, so the ones from this case are closed
    // first.
    CloseAllDatabases();
  }
}

TEST_F(RelativeListsTest, RelativesBeyondGeneration128AreNotFollowed) {
  std::string ancestors;
  std::string descendants;
  // Person i points to family i, whose husband or child is person i + 1. That makes a single line
  // of 130 people, two more than are followed.
  for (int i = 1; i <= 130; ++i) {
    const std::string me = std::to_string(i);
    const std::string next = std::to_string(i + 1);
    ancestors +=
        "0 @I" + me + "@ INDI\n1 FAMC @F" + me + "@\n0 @F" + me + "@ FAM\n1 HUSB @I" + next + "@\n";
    descendants +=
        "0 @I" + me + "@ INDI\n1 FAMS @F" + me + "@\n0 @F" + me + "@ FAM\n1 CHIL @I" + next + "@\n";
  }
  Database("up", ancestors);
  Database("down", descendants);
  const Entries up = ListedEntries(Ancestors("up", "I1", false));
  ASSERT_EQ(up.size(), 128u);
  // The requested person is generation 1 with the bare label ?, so generation 128 has 127 letters
  // after it.
  EXPECT_EQ(up.back(), "?" + std::string(127, 'M') + " I128");
  const Entries down = ListedEntries(Descendants("down", "I1", false));
  ASSERT_EQ(down.size(), 128u);
  std::string label = "1";
  // The same count for descendants: "1" followed by 127 times ".1".
  for (int i = 2; i <= 128; ++i) label += ".1";
  EXPECT_EQ(down.back(), label + " I128");
}

TEST_F(RelativeListsTest, EntryLimitEndsTheListWithItsLine) {
  Database("family", kSmiths);
  const std::string cut = Descendants("family", "I1", false, 3);
  // Mary and Eve are written as spouses between these entries but do not use up the limit; the 3
  // covers John, Tom and Kim.
  EXPECT_EQ(ListedEntries(cut), (Entries{"1 I1", "1.1 I3", "1.1.1 I8"}));
  EXPECT_TRUE(cut.ends_with("<p>[cut at 3]</p>\r\n"));
  // A list that ends at the limit with nothing left over is complete: no line.
  const std::string exact = Descendants("family", "I3", false, 2);
  // Tom and his daughter make exactly the two entries allowed.
  EXPECT_EQ(ListedEntries(exact), (Entries{"1 I3", "1.1 I8"}));
  EXPECT_EQ(exact.find("[cut at"), std::string::npos);
}

TEST_F(RelativeListsTest, PedigreeCollapseStopsAtTheEntryLimitOfAPage) {
  // Both parents of every generation share one family: 2^18 - 1 ancestors along all lines.
  std::string lines;
  // H and W of a number both have H and W of the next number as parents, so generation g holds
  // 2^(g-1) entries and 18 generations add up to 262,143, from just 54 records. Nobody is their
  // own ancestor and 18 is below the generation limit, so it is the entry limit that has to stop
  // the list.
  for (int i = 1; i <= 18; ++i) {
    const std::string me = std::to_string(i);
    const std::string next = std::to_string(i + 1);
    lines += "0 @H" + me + "@ INDI\n1 FAMC @F" + me + "@\n0 @W" + me + "@ INDI\n1 FAMC @F" + me +
             "@\n0 @F" + me + "@ FAM\n1 HUSB @H" + next + "@\n1 WIFE @W" + next + "@\n";
  }
  Database("family", lines);
  const std::string page = Ancestors("family", "H1", false);
  EXPECT_EQ(ListedEntries(page).size(), kRelativeEntryLimit);
  // The number is written out, so a change of kRelativeEntryLimit has to be made here too.
  EXPECT_TRUE(page.ends_with("<p>[cut at 100000]</p>\r\n"));
}

TEST_F(RelativeListsTest, PeopleInDatabasesThatCannotBeOpenedHaveNoLink) {
  Database("family",
           "0 @I1@ INDI\n1 NAME John\n1 SEX M\n1 FAMS @nosuch:F7@\n1 FAMS @F1@\n"
           "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @nosuch:I9@\n1 CHIL @nosuch:I5@\n1 CHIL @I2@\n"
           "0 @I2@ INDI\n1 NAME Ann\n");
  const std::string names = Descendants("family", "I1", false);
  // No database "nosuch" is created. The family F7 that lies in it is passed over and takes no
  // number, but the child I5 does: it becomes 1.1 without a link, and Ann is 1.2.
  EXPECT_EQ(ListedEntries(names), (Entries{"1 I1", "1.1 -", "1.2 I2"}));
  EXPECT_NE(names.find(Crlf("<br>\n" + Nbsp(12) + "<em>(+ [unnamed])</em>\n" + "<br>" + Nbsp(12) +
                            "1.1" + Nbsp(3) + "\n[unnamed]" + Nbsp(2) + "\n")),
            std::string::npos)
      << names;
  const std::string complete = Descendants("family", "I1", true);
  // In the complete list such a person is a heading with no details below it.
  EXPECT_NE(complete.find(Crlf("<br><hr><h2><font color=RED>1.1</font>" + Nbsp(3) +
                               "[unnamed]</h2>\n<br>\n")),
            std::string::npos)
      << complete;
}

TEST_F(RelativeListsTest, PersonViewHasFourButtonsAndTheSection) {
  Database("family", kSmiths);
  auto context = Context("family", "I3");
  const std::string page = Render(
      kCgiPage, [&](const Page& p) { WritePersonView(p, *context, "Tom Smith"); }, 80);
  // Hidden fields shared by the forms. The last two buttons concern the database as a whole and
  // carry no P, while w goes into all four, so the chosen width survives the next click.
  const std::string form = "<form method=\"get\" action=\"tolvar.cmd\">\n";
  const std::string database = "<input type=hidden name=\"D\" value=\"family\">\n";
  const std::string person = "<input type=hidden name=\"P\" value=\"I3\">\n";
  const std::string width = "<input type=hidden name=\"w\" value=\"80\">\n";
  EXPECT_TRUE(page.starts_with(Crlf(
      "<TABLE BORDER=0 CELLPADDING=10 CELLSPACING=0 RULES=\"ROWS\" ><TR ALIGN=CENTER VALIGN=TOP>"
      "<TD>" +
      form + database + person + "<input type=hidden name=\"V\" value=\"D\">\n" + width +
      "<input type=\"submit\" value=\"[descendants]\"></form>\n</TD>"
      "<TD>" +
      form + database + person + "<input type=hidden name=\"V\" value=\"A\">\n" + width +
      "<input type=\"submit\" value=\"[ancestors]\"></form>\n</TD>"
      "<TD>" +
      form + database + "<input type=hidden name=\"V\" value=\"E\">\n" + width +
      "<input type=\"submit\" value=\"[everyone]\"></form>\n</TD>"
      "<TD>" +
      form + database + "<input type=hidden name=\"V\" value=\"G\">\n" + width +
      "<input type=\"submit\" value=\"[really everyone]\"></form>\n</TD></TR></TABLE>\n"
      "<h2>Tom Smith</h2>\n")))
      << page;
  EXPECT_EQ(context->person, nullptr);  // consumed by the section
}

}  // namespace
}  // namespace render_testing
