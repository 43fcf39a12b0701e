// GEDCOM 7 in the person and family sections: pointers to nothing (@VOID@), shared notes, HTML
// notes, "@@" escapes, same-sex couples, sexes, stamps, NO events, hidden lines and media paths,
// in both page styles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/image.h"
#include "render/person_section.h"
#include "render/relative_lists.h"
#include "render/render_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The byte order mark needs a string literal of its own: a hex escape takes in every hex digit
// that follows, so the "0" of "0 HEAD" would otherwise become part of \xBF. Each kind of pointer
// occurs in a usable and a @VOID@ form, and @MISSING@ names a record that does not exist. The
// tests rely on the void lines standing before the usable ones in Ann's FAMC and FAMS and among
// the children of F2.
constexpr std::string_view kSeven =
    "\xEF\xBB\xBF"
    "0 HEAD\n1 GEDC\n2 VERS 7.0\n"
    "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 SEX F\n1 ALIA @VOID@\n2 PHRASE Annie\n"
    "1 FAMC @VOID@\n1 FAMC @F1@\n1 FAMS @VOID@\n1 FAMS @F2@\n"
    "1 NOTE @@home is where <the> heart is\n2 CONT me@@home\n"
    "1 SNOTE @N1@\n1 SNOTE @VOID@\n1 SNOTE @MISSING@\n1 _X @@raw\n"
    "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 SEX M\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 NAME Cid /Lee/\n1 FAMC @F2@\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @VOID@\n2 PHRASE Bob's first wife\n1 CHIL @I1@\n"
    "0 @F2@ FAM\n1 WIFE @I1@\n1 HUSB @VOID@\n1 CHIL @VOID@\n2 PHRASE A stillborn son\n"
    "1 CHIL @I3@\n1 SNOTE @N2@\n"
    "0 @N1@ SNOTE <p>Shared &amp; <b>bold</b><br>text</p><script>alert(1)</script>\n"
    "1 CONT &lt;second&gt; line &#233;\n1 MIME text/html\n1 LANG en\n"
    "1 TRAN Geteilt\n2 LANG de\n"
    "0 @N2@ SNOTE A family's shared note\n"
    "0 TRLR\n";

// Gives each test kSeven opened under the name "seven", and a helper that renders one person's
// section from it.
class Gedcom7SectionsTest : public render_testing::RenderTest {
 protected:
  void SetUp() override {
    // The override replaces the base version, so the base set-up has to be called here, before
    // Database is used.
    RenderTest::SetUp();
    db_ = Database("seven", kSeven);
  }

  // Reads the record anew on every call, because WritePersonSection receives its address and may
  // take lines out of it. That lets a test render the same person in both styles.
  std::string Section(const PageStyle& style, std::string_view id) {
    RecordList record = ReadRecordById(db_, id);
    DatabaseList databases(db_);
    return Render(
        style, [&](const Page& page) {
          WritePersonSection(page, id, db_, &record, "", "Heading", &databases);
        },
        0, db_, true);
  }

  GedcomDatabase* db_ = nullptr;
};

// A void pointer still stands for a person where a relative is expected, with the PHRASE below it
// as the description if there is one. As a family link it counts for nothing.
TEST_F(Gedcom7SectionsTest, VoidPointersAreUnknownPeopleAndAddNoFamilies) {
  for (const PageStyle* style : {&kCgiPage, &kGeneratorPage}) {
    SCOPED_TRACE(style == &kCgiPage ? "CGI" : "generator");
    const std::string section = Section(*style, "I1");
    // The generator page shows the tag ALIA and a bare "[unknown]", while the CGI page has a label
    // and adds the phrase.
    EXPECT_THAT(section, Not(HasSubstr("VOID")));
    EXPECT_THAT(section, HasSubstr(style == &kCgiPage ? "[alias][unknown: Annie]<br>"
                                                      : "ALIA [unknown]\r\n"));
    // The parents are those of the first FAMC that leads somewhere.
    EXPECT_THAT(section, HasSubstr("Bob Lee</a>"));
    // F1 has WIFE @VOID@, so the mother's line is kept and filled from its PHRASE.
    EXPECT_THAT(section, HasSubstr("[mother] [unknown: Bob's first wife]"));
    // FAMS @VOID@ makes no family: the one family has no number.
    EXPECT_THAT(section, HasSubstr("<h3>[family]"));
    // FAMS @VOID@ comes before FAMS @F2@ in Ann's record. If it were counted, her real family
    // would be headed as number 2.
    EXPECT_THAT(section, Not(HasSubstr("[family] 2")));
    // This HUSB @VOID@ has no PHRASE, so nothing follows the word "unknown".
    EXPECT_THAT(section, HasSubstr("[husband][unknown]"));
    EXPECT_THAT(section, HasSubstr("&nbsp;[unknown: A stillborn son]\r\n"));
    EXPECT_THAT(section, HasSubstr("Cid Lee</a>"));
  }
}

// Ann's record holds an inline note and pointers to a shared one, and both must come out in the
// same paragraph form.
TEST_F(Gedcom7SectionsTest, SharedNotesAreShownAsNotesAndHtmlAsText) {
  const std::string section = Section(kCgiPage, "I1");
  // Only the leading "@@" of a GEDCOM 7 value is an escape.
  EXPECT_THAT(section, HasSubstr("<p>\r\n@home is where &lt;the&gt; heart is<br>me@@home\r\n"
                                 "</p>\r\n"));
  // The text/html note is reduced to text: the b tags go but their content stays, br survives as a
  // line break, and script disappears with its content. Entities are decoded and escaped again, so
  // &#233; becomes the two UTF-8 bytes C3 A9 while &lt; ends up as &lt; once more. The CONT line
  // starts after a <br>.
  EXPECT_THAT(section, HasSubstr("<p>\r\nShared &amp; bold<br>text\r\n"
                                 "<br>&lt;second&gt; line \xC3\xA9\r\n</p>\r\n"));
  EXPECT_THAT(section, Not(HasSubstr("alert")));
  EXPECT_THAT(section, Not(HasSubstr("Geteilt")));  // translations are not repeated
  // This covers the @VOID@ and @MISSING@ pointers too: neither may fall back to a raw SNOTE line.
  EXPECT_THAT(section, Not(HasSubstr("SNOTE")));
  // This note hangs on family F2, not on Ann, so shared notes are also resolved for the families
  // within a section.
  EXPECT_THAT(section, HasSubstr("<p>\r\nA family's shared note</p>"));
  // The escape of a line shown raw is decoded too.
  EXPECT_THAT(Section(kGeneratorPage, "I1"), HasSubstr("_X @raw\r\n"));
}

// Both walks have to step over void links to reach someone further on, so finding the far person
// proves that the walk did not stop early.
TEST_F(Gedcom7SectionsTest, ListsLeaveVoidPointersOut) {
  RequestContext context;
  context.database = db_;
  context.personId = "I2";
  // personId and person must describe the same individual, which is why both are replaced together
  // before the second walk.
  context.person = ReadRecordById(db_, "I2");
  const std::string descendants = Render(kCgiPage, [&](const Page& page) {
    WriteDescendants(page, context, false, 1000);
  });
  EXPECT_THAT(descendants, Not(HasSubstr("VOID")));
  EXPECT_THAT(descendants, HasSubstr("[unknown: Bob's first wife]"));
  // Cid is Bob's grandchild: I2, F1, I1, F2, I3. The path passes Ann's FAMS @VOID@ and the void
  // child listed before Cid.
  EXPECT_THAT(descendants, HasSubstr("Cid Lee</a>"));
  context.personId = "I3";
  context.person = ReadRecordById(db_, "I3");
  const std::string ancestors = Render(kCgiPage, [&](const Page& page) {
    WriteAncestors(page, context, false, 1000);
  });
  EXPECT_THAT(ancestors, Not(HasSubstr("VOID")));
  // From Cid the path is F2, Ann, F1, Bob. Ann's first FAMC is @VOID@, so the second one has to be
  // followed.
  EXPECT_THAT(ancestors, HasSubstr("Bob Lee</a>"));
}

}  // namespace

namespace {

// Couples, sexes, stamps and lines a page leaves out, in a GEDCOM 7 file.
constexpr std::string_view kCouples =
    "0 HEAD\n1 GEDC\n2 VERS 7.0\n"
    "0 @I1@ INDI\n1 NAME Tom /Ash/\n1 SEX M\n1 FAMS @F1@\n1 EXID 123\n2 TYPE http://x\n"
    "1 UID 4a2b\n1 NO BIRT\n1 NO NATU\n2 DATE FROM 1900 TO 1910\n1 NOTE Tom's note\n"
    "2 TRAN Toms Notiz\n3 LANG de\n1 CREA\n2 DATE 1 JAN 2020\n1 CHAN\n2 DATE 2 FEB 2021\n"
    "1 OBJE\n2 FILE media/tom 1.jpg\n"
    "0 @I2@ INDI\n1 NAME Jim /Birch/\n1 SEX M\n1 FAMS @F1@\n1 FAMS @F2@\n"
    "0 @I3@ INDI\n1 NAME Kim /Cole/\n1 SEX X\n1 FAMS @F2@\n"
    "0 @I4@ INDI\n1 NAME Lou /Dunn/\n1 SEX U\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 NO MARR\n2 DATE BEF 1950\n2 NOTE Never wed\n"
    "1 NO _XYZ\n1 CREA\n2 DATE 3 MAR 2022\n"
    "0 @F2@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n0 TRLR\n";

// Opens kCouples under the name "couples", which therefore appears in the expected links as
// D=couples and in the image path.
class Gedcom7CouplesTest : public render_testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    db_ = Database("couples", kCouples);
  }

  std::string Section(const PageStyle& style, std::string_view id) {
    RecordList record = ReadRecordById(db_, id);
    DatabaseList databases(db_);
    return Render(
        style, [&](const Page& page) {
          WritePersonSection(page, id, db_, &record, "", "Heading", &databases);
        },
        0, db_, true);
  }

  GedcomDatabase* db_ = nullptr;
};

// The partner is whichever spouse line does not point to the person shown. The label follows the
// partner's SEX, and falls back on the HUSB or WIFE tag when SEX is neither M nor F.
TEST_F(Gedcom7CouplesTest, SameSexCouplesShowThePartnerWithTheLabelOfTheirSex) {
  // Tom is the HUSB of F1: his partner Jim is in the WIFE line, and is a husband.
  const std::string tom = Section(kCgiPage, "I1");
  EXPECT_THAT(tom, HasSubstr("[husband]<a href=\"tolvar.cmd?D=couples&P=I2\">Jim Birch</a>"));
  EXPECT_THAT(tom, Not(HasSubstr("[wife]")));
  // A link to Tom in his own section would mean that the wrong spouse line was taken for the
  // partner. The closing quote ends the id, so a longer id such as I10 would not match.
  EXPECT_THAT(tom, Not(HasSubstr("P=I1\"")));
  // Jim is the WIFE of F1 (the design would hide Tom's line and show Jim himself) and the HUSB
  // of F2, whose WIFE Kim has SEX X: labelled by the tag.
  const std::string jim = Section(kCgiPage, "I2");
  EXPECT_THAT(jim, HasSubstr("[husband]<a href=\"tolvar.cmd?D=couples&P=I1\">Tom Ash</a>"));
  EXPECT_THAT(jim, HasSubstr("[wife]<a href=\"tolvar.cmd?D=couples&P=I3\">Kim Cole</a>"));
  EXPECT_THAT(jim, Not(HasSubstr("P=I2\"")));
}

// A NO line is worded as an event that did not happen, followed by its date in parentheses and
// then its notes. Tom's section includes his family F1, so lines of both records are expected in
// it.
TEST_F(Gedcom7CouplesTest, SexesStampsAndEventsThatDidNotHappen) {
  for (const PageStyle* style : {&kCgiPage, &kGeneratorPage}) {
    SCOPED_TRACE(style == &kCgiPage ? "CGI" : "generator");
    const std::string tom = Section(*style, "I1");
    EXPECT_THAT(tom, HasSubstr("[no birth]\r\n<br>"));
    // The date follows the page style: put into words on the CGI page, left as in the file on the
    // generator page.
    EXPECT_THAT(tom, HasSubstr(style == &kCgiPage ? "[no naturalization] (from 1900 to 1910)"
                                                  : "[no naturalization] (FROM 1900 TO 1910)"));
    EXPECT_THAT(tom, HasSubstr(style == &kCgiPage ? "<br>[no marriage] (before 1950)\r\n<p>\r\n"
                                                    "Never wed"
                                                  : "<br>[no marriage] (BEF 1950)\r\n<p>\r\n"
                                                    "Never wed"));
    // _XYZ has no wording of its own, so the tag itself is shown instead of the line being
    // dropped.
    EXPECT_THAT(tom, HasSubstr("[did not happen: _XYZ]"));
    // Stamps keep the date as written in both styles; "1 JAN 2020" is not spelled out even on the
    // CGI page.
    EXPECT_THAT(tom, HasSubstr("([created] 1 JAN 2020)"));
    EXPECT_THAT(tom, HasSubstr("([changed] 2 FEB 2021)"));
    EXPECT_THAT(tom, HasSubstr("([created] 3 MAR 2022)"));
    // These are plain substring searches over the whole section. New lines in kCouples that put
    // "123" or "4a2b" into visible text would make them fail.
    for (const char* hidden : {"EXID", "123", "UID", "4a2b", "TRAN", "Toms Notiz", "LANG"}) {
      EXPECT_THAT(tom, Not(HasSubstr(hidden))) << hidden;
    }
    // X and U each have their own label, so neither is shown as a missing sex.
    EXPECT_THAT(Section(*style, "I3"), HasSubstr("[sex][sex-x]\r\n"));
    EXPECT_THAT(Section(*style, "I4"), HasSubstr("[sex][sex-u]\r\n"));
  }
  // The picture of a GEDCOM 7 file names a member of its archive, kept below images/<name>/.
  EXPECT_THAT(Section(kCgiPage, "I1"), HasSubstr("src=\"/images/couples/media/tom 1.jpg\""));
}

}  // namespace

namespace {

class MediaPathsTest : public render_testing::RenderTest {};

// A relative path keeps its folders only for a GEDCOM 7 database. In the other rows the result
// goes directly below /images/, cut down to what follows the last slash.
TEST_F(MediaPathsTest, RelativePathsOfGedcom7ArePublishedBelowTheDatabasesFolder) {
  // The two headers differ in the GEDC and VERS lines, and this alone selects the treatment of
  // paths.
  GedcomDatabase* seven = Database("seven", "0 HEAD\n1 GEDC\n2 VERS 7.0\n0 TRLR\n");
  GedcomDatabase* five = Database("five", "0 HEAD\n1 CHAR UTF-8\n0 TRLR\n");
  struct Case {
    std::string file;
    std::string seven;
    std::string other;  // a 5.5 database, or none
  };
  // A leading slash, a ".." step or a URL scheme makes a path lose its folders even in GEDCOM 7.
  // The test for ".." looks at whole steps, so "a..b" is an ordinary folder name. A backslash does
  // not separate folders, so the Windows path is kept in one piece, but it is not placed below
  // /images/seven/ either.
  const std::vector<Case> cases = {
      {"media/photo.jpg", "/images/seven/media/photo.jpg", "/images/photo.jpg"},
      {"photo.jpg", "/images/seven/photo.jpg", "/images/photo.jpg"},
      {"/images/a.jpg", "/images/a.jpg", "/images/a.jpg"},
      {"/srv/a.jpg", "/images/a.jpg", "/images/a.jpg"},
      {"../a.jpg", "/images/a.jpg", "/images/a.jpg"},
      {"media/../../a.jpg", "/images/a.jpg", "/images/a.jpg"},
      {"https://example.com/a.jpg", "/images/a.jpg", "/images/a.jpg"},
      {"file:///C:/a.jpg", "/images/a.jpg", "/images/a.jpg"},
      {"C:\\photos\\a.jpg", "/images/C:\\photos\\a.jpg", "/images/C:\\photos\\a.jpg"},
      {"a..b/c.jpg", "/images/seven/a..b/c.jpg", "/images/c.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(MediaSourcePath(seven, c.file), c.seven);
    EXPECT_EQ(MediaSourcePath(five, c.file), c.other);
    EXPECT_EQ(MediaSourcePath(nullptr, c.file), c.other);
  }
}

}  // namespace
