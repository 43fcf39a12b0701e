/*
 * Checks the HTML of one person's section by reading a small GEDCOM record tree, passing it to
 * WritePersonSection inside a rendered page, and comparing what comes out. The first two tests
 * compare the whole section of one rich person in the CGI style and in the generator style, so a
 * change to spacing, order or line ends fails them. The others take a withheld person, the order
 * and wording of events, and text that contains markup. Reading goes seek first, then read, and
 * the section empties the record list it is given, so the record is read again for each page.
 */
#include "render/person_section.h"

#include <gtest/gtest.h>

#include <string>

#include "render/render_fixture.h"
#include "support/record_text.h"

namespace {

using render_testing::Nbsp;

// A person with every kind of line the section shows, his parents and grandparents, and two
// families, one with a child in another database.
constexpr std::string_view kFamily =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME John /Smith/\n1 SEX M\n1 _UID 123\n1 RIN 7\n1 OBJE\n2 FILE C:/p/john.jpg\n"
    "1 ALIA Jack <J>\n1 OCCU Farmer\n2 DATE ABT 1880\n1 OCCU Smith & son\n"
    "1 BIRT\n2 DATE ABT 1850\n2 PLAC Bergen\n1 CHR\n2 DATE 2 JAN 1850\n1 CONF\n2 DATE 1865\n"
    "1 EMIG\n2 PLAC Oslo\n1 IMMI\n2 DATE 1871\n1 DEAT\n2 PLAC Boston\n1 BURI\n2 PLAC Boston\n"
    "1 RESI\n2 DATE 1900\n2 PLAC Boston\n1 FAMC @F1@\n1 FAMS @F2@\n1 FAMS @F3@\n"
    "1 NOTE A <note>\n2 CONC here\n1 ADDR dropped\n1 CHAN\n2 DATE 1 JAN 2000\n1 REFN 42\n"
    "0 @I2@ INDI\n1 NAME Peter /Smith/\n1 FAMS @F1@\n1 FAMC @F4@\n"
    "0 @I3@ INDI\n1 NAME Mary /Jones/\n1 FAMS @F1@\n1 FAMC @F5@\n"
    "0 @I4@ INDI\n1 NAME Paul /Smith/\n0 @I5@ INDI\n1 NAME Anna /Berg/\n"
    "0 @I6@ INDI\n1 NAME Carl /Jones/\n0 @I7@ INDI\n1 NAME Eva /Lind/\n"
    "0 @I8@ INDI\n1 NAME Kari /Dahl/\n1 SEX F\n1 FAMS @F2@\n"
    "0 @I9@ INDI\n1 NAME Ola /Smith/\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n"
    "0 @F2@ FAM\n1 HUSB @I1@\n1 WIFE @I8@\n1 MARR\n2 DATE 1875\n2 PLAC Bergen\n1 CHIL @I9@\n"
    "1 CHIL @other:I1@\n1 DIVF\n2 DATE 1880\n1 DIV\n1 NOTE Family note\n1 CHAN\n2 DATE 2 FEB 2001\n"
    "1 _UID x\n1 OBJE\n2 FILE fam.jpg\n"
    "0 @F3@ FAM\n1 HUSB @I1@\n1 MARR Y\n"
    "0 @F4@ FAM\n1 HUSB @I4@\n1 WIFE @I5@\n0 @F5@ FAM\n1 HUSB @I6@\n1 WIFE @I7@\n0 TRLR\n";

// The fixture ties Section to the family database. The tests for private, event and hostile data
// open databases of their own and call WritePersonSection directly.
class PersonSectionTest : public render_testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    db_ = Database("family", kFamily);
    // The child @other:I1@ of family F2 points here. The id is the same as John's on purpose: a
    // lookup in the wrong database would write "John Smith" where the tests expect "Other Person".
    Database("other", "0 HEAD\n0 @I1@ INDI\n1 NAME Other /Person/\n0 TRLR\n");
  }

  // The section of person `id` of the database, read from the file, in a page of `style`.
  std::string Section(const PageStyle& style, std::string_view id, std::string_view label,
                      std::string_view heading, DatabaseList* databases = nullptr,
                      std::uint32_t width = 0) {
    RecordList record;
    // The read takes the record at the position the seek leaves, so these two calls must stay
    // together and in this order.
    SeekRecord(db_, id);
    ReadRecordTree(db_, &record);
    return Render(
        style,
        [&](const Page& page) {
          // The section gets the address of the list, not just a pointer to its first record as
          // the pedigree chart does, because it takes the record apart while it writes. After the
          // call the list is empty, and a second section needs a fresh read.
          WritePersonSection(page, id, db_, &record, label, heading, databases);
          EXPECT_EQ(record, nullptr);
        },
        width, db_);
  }

  GedcomDatabase* db_ = nullptr;
};

// The chart of John Smith: both parents and all four grandparents, with links `a(id)`.
template <typename Link>
std::string JohnsChart(Link a) {
  // A parent's corner stands under the bar that ends the child's line: indent 2, three characters
  // of ".--", the name, then "--". Peter Smith has 11 letters, so his parents stand at column 2 +
  // 3 + 11 + 2 = 18; Mary Jones has 10, so hers stand at 17. Rows between father and mother carry
  // the root's bar at column 2, which is why they are written as "  |" and one space less than the
  // remaining distance: 15 and 14. Names longer or shorter than these move the numbers.
  return "<PRE>\r\n" + std::string(18, ' ') + ".--" + a("I4") + "Paul Smith</a>\r\n" + "  .--" +
         a("I2") + "Peter Smith</a>--|\r\n" + "  |" + std::string(15, ' ') + "`--" + a("I5") +
         "Anna Berg</a>\r\n" + "  |----John Smith\r\n" + "  |" + std::string(14, ' ') + ".--" +
         a("I6") + "Carl Jones</a>\r\n" + "  `--" + a("I3") + "Mary Jones</a>--|\r\n" +
         std::string(17, ' ') + "`--" + a("I7") + "Eva Lind</a>\r\n</PRE>\r\n";
}

// Each line of the record has one of three fates here: it is written in words, it lands raw under
// "[other]" as REFN does, or it is left out, as _UID, RIN and ADDR are. The comparison is exact,
// so a line that changes its fate fails the test.
TEST_F(PersonSectionTest, CgiPageShowsEverythingAndTheRestRaw) {
  const auto a = [](std::string_view id, std::string_view db = "family") {
    // The database is a parameter because one link, that of the child in "other", leaves the
    // family database.
    return "<a href=\"tolvar.cmd?D=" + std::string(db) + "&P=" + std::string(id) + "\">";
  };
  DatabaseList databases(db_);
  // Some pieces depend on what a line lacks. A death or emigration with a place but no date says
  // "[no date]", while a burial shows its place alone. A bare DIV still writes its label, but
  // "MARR Y" in F3 writes nothing, and since F3 names no wife, only the heading "[family] 2" is
  // left of it. The first family heading has no number.
  const std::string expected =
      "<img style=\"float: right;\" src=\"/images/john.jpg\" alt=\"/images/john.jpg\" "
      "title=\"John Smith&nbsp;&nbsp;1850 - \">\r\n"
      "<h2><font color=RED>1.</font>&nbsp;&nbsp;&nbsp;John Smith&nbsp;&nbsp;1850 - </h2>\r\n"
      "[alias]Jack &lt;J&gt;<br>\r\n"
      "[sex]M\r\n"
      "<br>Farmer (about 1880)\r\n<br>Smith &amp; son\r\n"
      "<P>"
      "[born]about 1850" +
      Nbsp(9) +
      "Bergen\r\n<br>"
      "[baptised]2 January 1850\r\n<br>"
      "[confirmed]1865\r\n<br>"
      "[emigrated][no date]" +
      Nbsp(9) +
      "Oslo\r\n<br>"
      "[immigrated]1871\r\n<br>"
      "[died][no date]" +
      Nbsp(9) +
      "Boston\r\n<br>"
      "[buried]Boston\r\n<br>" +
      JohnsChart([&](std::string_view id) { return a(id); }) + "[residence]1900<br>" + Nbsp(4) +
      "Boston\r\n<br>"
      "<p>[father] &nbsp;" +
      a("I2") + "Peter Smith</a><br>[mother] " + a("I3") +
      "Mary Jones</a>\r\n"
      "<h3>[family]<font size=-1 style=\"normal\">&nbsp;&nbsp;([changed] 2 FEB 2001)</font></h3>"
      "<img style=\"float: right;\" src=\"/images/fam.jpg\" alt=\"/images/fam.jpg\">\r\n"
      "[married]1875" +
      Nbsp(9) +
      "Bergen\r\n"
      "<br>[wife]" +
      a("I8") +
      "Kari Dahl</a>\r\n"
      "<p>[children]\r\n"
      "<br>" +
      Nbsp(6) + a("I9") +
      "Ola Smith</a>\r\n"
      "<br>" +
      Nbsp(6) + a("I1", "other") +
      "Other Person</a>\r\n<br>"
      "<br>[divorce filed]1880\r\n"
      "<br>[divorced]<br>"
      "<h4>[family notes]</h4>\r\n<p>\r\nFamily note</p>\r\n"
      "<h3>[family] 2</h3>"
      "<h3>[notes]</h3>\r\n<p>\r\nA &lt;note&gt;here\r\n</p>\r\n"
      "<p><font size=-1>([changed] 1 JAN 2000)</font></p>"
      "<h3>[other]</h3><br>" +
      Nbsp(4) + "REFN 42\r\n";
  // The heading is passed as finished HTML: its "&nbsp;" comes out unchanged, both in the h2 and
  // in the title of the picture.
  EXPECT_EQ(Section(kCgiPage, "I1", "1.", "John Smith&nbsp;&nbsp;1850 - ", &databases), expected);
  // The list starts with the family database, and writing the child from "other" adds the second
  // entry. The generator test passes no list, and the child's name is still found.
  ASSERT_EQ(databases.databases.size(), 2u);
  EXPECT_EQ(databases.databases[1]->name, "other");
}

// The generator's page of the same person: each difference from the CGI page shows here, in
// the order of the section.
TEST_F(PersonSectionTest, GeneratorPageDiffersOnlyWhereItsStyleSays) {
  // People of the same database are anchors within the page. The child from "other" needs a file
  // name before the "#", so its link is spelled out below.
  const auto a = [](std::string_view id) { return "<a href=#" + std::string(id) + ">"; };
  // Lines this style does not put into words are kept rather than lost: CONF and ALIA, which the
  // CGI page words, appear here raw under "[other]", with the DATE of CONF indented by eight
  // spaces instead of four.
  const std::string expected =
      "<a name=\"I1\"></a>"                          // anchor
      "<h2>John Smith&nbsp;&nbsp; 1850 - </h2>\r\n"  // own heading, generator's years
      "Farmer<br>\r\n"                               // first occupation, no date
      "[sex]M\r\n"                                   // after the occupation
      "<P>"
      "[born]ABT 1850" +
      Nbsp(9) +
      "Bergen\r\n<br>"                // dates as stored
      "[baptised]2 JAN 1850\r\n<br>"  // no confirmation
      "[emigrated][no date]" +
      Nbsp(9) +
      "Oslo\r\n<br>"
      "[immigrated]1871\r\n<br>"
      "[died][no date]" +
      Nbsp(9) +
      "Boston\r\n<br>"
      "[buried]Boston\r\n<br>"
      "[occupation] Smith &amp; son\r\n<br>" +  // the second occupation in words
      JohnsChart(a) +                             // width 75, links in the pages
      "[residence]1900<br>" + Nbsp(4) +
      "Boston\r\n<br>"
      "[media] <a href=\"/images/john.jpg\">C:/p/john.jpg</a><br>\r\n"  // no picture: a link
      "<p>[father] &nbsp;" +
      a("I2") + "Peter Smith</a><br>[mother] " + a("I3") +
      "Mary Jones</a>\r\n"
      "<h3>[family]</h3><font size=-1>([changed] 2 FEB 2001)</font><br><br>"  // after heading
      "[p-married]1875" +
      Nbsp(9) +
      "Bergen\r\n"  // no picture; own marriage key
      "<br>[wife]" +
      a("I8") +
      "Kari Dahl</a>\r\n"
      "<p>[children]\r\n"
      "<br>" +
      Nbsp(6) + a("I9") +
      "Ola Smith</a>\r\n"
      "<br>" +
      Nbsp(6) +
      "<a href=other.html#I1>Other Person</a>\r\n"  // no <br> after
      "<p>[p-divorced]1880\r\n"                     // DIVF taken as the divorce
      "<br>[divorce] \r\n<br>"                       // the DIV after it in words
      "[media] <a href=\"/images/fam.jpg\">fam.jpg</a><br>\r\n"
      "<h4>[family notes]</h4>\r\n<p>\r\nFamily note\r\n</p>\r\n"  // no editors' _UID
      "<h3>[family]     2</h3>"                                     // number in five places
      "<h3>[notes]</h3>\r\n<p>\r\nA &lt;note&gt;here\r\n</p>\r\n"  // joined by a space
      "<br><font size=-1>([changed] 1 JAN 2000)</font><br>"
      "<h3>[other]</h3>"  // ALIA, … (editors' identifiers are never shown)
      "<br>" +
      Nbsp(4) + "ALIA Jack &lt;J&gt;\r\n" + "<br>" +
      Nbsp(4) + "CONF\r\n<br>" + Nbsp(8) +
      "DATE 1865\r\n<br>" + Nbsp(4) + "REFN 42\r\n";
  // With an empty label the generator style builds its own heading from the record, so the text
  // "ignored" must not appear. The next test passes the label "2." and expects the given heading
  // in this style too.
  EXPECT_EQ(Section(kGeneratorPage, "I1", "", "ignored"), expected);
}

// The RESN line alone withholds the details; no privacy rule is passed. The heading comes from the
// caller and is written as given, so the birth year in it still shows: whoever builds the heading
// decides what it reveals.
TEST_F(PersonSectionTest, PrivatePersonShowsItsHeadingAndThatDetailsAreWithheld) {
  Database("private",
           "0 HEAD\n0 @P1@ INDI\n1 NAME Ann /Lee/\n1 RESN privacy\n1 BIRT\n2 DATE 1990\n"
           "1 NOTE secret\n0 TRLR\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("private", &db));
  for (const PageStyle* style : {&kCgiPage, &kGeneratorPage}) {
    RecordList record;
    SeekRecord(db, "P1");
    ReadRecordTree(db, &record);
    const std::string written = Render(*style, [&](const Page& page) {
      WritePersonSection(page, "P1", db, &record, "2.", "Ann Lee&nbsp;&nbsp;1990 - ", nullptr);
    });
    // The two styles differ here only by the anchor that the generator page puts first, which
    // links from other places in the page need even when the details are withheld.
    EXPECT_EQ(written, style == &kCgiPage
                           ? "<h2><font color=RED>2.</font>&nbsp;&nbsp;&nbsp;Ann Lee&nbsp;&nbsp;"
                             "1990 - </h2>\r\n<p>[withheld]</p>\r\n"
                           : "<a name=\"P1\"></a><h2><font color=RED>2.</font>&nbsp;&nbsp;&nbsp;"
                             "Ann Lee&nbsp;&nbsp;1990 - </h2>\r\n<p>[withheld]</p>\r\n");
    // The short page must empty the list as well, although the birth and the note in it were not
    // written.
    EXPECT_EQ(record, nullptr);
  }
}

TEST_F(PersonSectionTest, EventsComeInTableOrderAndSexChoosesKeysAndSpouses) {
  // The dates 1 to 7 are numbered in file order, so the output shows which line each event came
  // from: 1, 4, 5, 6, 7 and then 2 and 3 for the lines left over. The sex is a lower-case "f",
  // which must still choose the "-f" keys and is shown as stored.
  Database("events",
           "0 HEAD\n0 @W@ INDI\n1 NAME W\n1 SEX f\n1 BIRT\n2 DATE 1\n1 BIRT\n2 DATE 2\n"
           "1 BAPM\n2 DATE 3\n1 CHR\n2 DATE 4\n1 DEAT Y\n1 EMIG\n2 DATE 5\n1 IMMI\n2 DATE 6\n"
           "1 EMIG\n2 DATE 7\n1 OCCU\n1 OCCU Later\n1 FAMS @F@\n"
           "0 @U@ INDI\n1 NAME U\n1 FAMS @F@\n"
           "0 @F@ FAM\n1 HUSB @H@\n1 WIFE @W@\n1 MARR\n1 CHIL @C@\n1 DIV\n2 PLAC Court\n"
           "0 @H@ INDI\n1 NAME H\n0 @C@ INDI\n1 NAME C\n0 TRLR\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("events", &db));
  // The record is read anew on each call because the section empties it. In the CGI style an empty
  // label only drops the red number; the heading "X" stays.
  const auto section = [&](std::string_view id) {
    RecordList record;
    SeekRecord(db, id);
    ReadRecordTree(db, &record);
    return Render(kCgiPage, [&](const Page& page) {
      WritePersonSection(page, id, db, &record, "", "X", nullptr);
    });
  };
  const auto a = [](std::string_view id) {
    return "<a href=\"tolvar.cmd?D=events&P=" + std::string(id) + "\">";
  };
  // The woman: "F" keys; the first BIRT, CHR before BAPM, migrations in record order, a bare
  // DEAT writes nothing; an empty OCCU stops the occupations; her family shows the husband. The
  // second BIRT, the BAPM after the CHR and the occupation after the empty one follow in words.
  const std::string family = "<h3>[family]</h3>[husband]" + a("H") + "H</a>\r\n" +
                             "<p>[children]\r\n<br>" + Nbsp(6) + a("C") + "C</a>\r\n<br>";
  // W has no FAMC, so her chart is the empty PRE pair, and the bare MARR leaves nothing between
  // the family heading and the husband.
  EXPECT_EQ(section("W"),
            "<h2>X</h2>\r\n[sex]f\r\n<P>[born-f]1\r\n<br>[baptised-f]4\r\n<br>"
            "[emigrated-f]5\r\n<br>[immigrated-f]6\r\n<br>[emigrated-f]7\r\n<br>"
            "[birth] 2\r\n<br>[baptism] 3\r\n<br>[occupation] Later\r\n<br>"
            "<PRE>\r\n</PRE>\r\n" +
                family + "<br>[divorced-f][no date]" + Nbsp(9) + "Court\r\n<br>");
  // Without SEX: "M" keys, and both spouse lines.
  const std::string both = section("U");
  // U points to the family F, but F names H and W as its couple. With no SEX to say which spouse
  // is the other one, both are listed.
  EXPECT_NE(both.find("</h3>[husband]" + a("H") + "H</a>\r\n<br>[wife]" + a("W") + "W</a>\r\n"),
            std::string::npos)
      << both;
  EXPECT_NE(both.find("<br>[divorced][no date]"), std::string::npos) << both;
}

TEST_F(PersonSectionTest, HostileTextIsEscapedEverywhere) {
  // Markup stands in names, values, dates, places and ids. The family's husband is the person
  // himself, so his name and id also pass through the parent links and the chart, which repeats
  // him until its width is used up.
  Database("hostile",
           "0 HEAD\n0 @I<1>@ INDI\n1 NAME <b>Bad\n1 SEX <i>\n1 OCCU <u>\n2 DATE <s>\n"
           "1 BIRT\n2 DATE <d>\n2 PLAC <q>\n1 FAMC @F\"1@\n1 NOTE <n>\n2 CONT <c>\n"
           "1 CHAN\n2 DATE <t>\n1 XYZ <x>\n"
           "0 @F\"1@ FAM\n1 HUSB @I<1>@\n0 TRLR\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("hostile", &db));
  for (const PageStyle* style : {&kCgiPage, &kGeneratorPage}) {
    RecordList record;
    SeekRecord(db, "I<1>");
    ReadRecordTree(db, &record);
    const std::string written = Render(
        *style,
        [&](const Page& page) { WritePersonSection(page, "I<1>", db, &record, "", "H", nullptr); },
        0, db);
    SCOPED_TRACE(written);
    // Only the renderer's own tags remain: no tag from the file survives.
    for (const std::string_view tag :
         {"<b>", "<i>", "<u>", "<s>", "<d>", "<q>", "<n>", "<c>", "<t>", "<x>", "I<1>", "F\"1"}) {
      // The search is for exact tags, so "<b>" does not match the renderer's own "<br>". A tag
      // added to the data must be one the renderer never writes itself; "<p>" would be found in
      // any case.
      EXPECT_EQ(written.find(tag), std::string::npos) << tag;
    }
    // The loop above would also pass on a page that dropped the text. These two lines prove that
    // the name and the value of the unknown XYZ line were written, in escaped form.
    EXPECT_NE(written.find("&lt;b&gt;Bad"), std::string::npos);
    EXPECT_NE(written.find("&lt;x&gt;"), std::string::npos);
  }
}

}  // namespace
