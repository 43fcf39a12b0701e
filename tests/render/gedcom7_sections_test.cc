// GEDCOM 7 in the person and family sections: pointers to nothing (@VOID@), shared notes, HTML
// notes and "@@" escapes, in both page styles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "render/person_section.h"
#include "render/relative_lists.h"
#include "render/render_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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

class Gedcom7SectionsTest : public render_testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    db_ = Database("seven", kSeven);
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

TEST_F(Gedcom7SectionsTest, VoidPointersAreUnknownPeopleAndAddNoFamilies) {
  for (const PageStyle* style : {&kCgiPage, &kGeneratorPage}) {
    SCOPED_TRACE(style == &kCgiPage ? "CGI" : "generator");
    const std::string section = Section(*style, "I1");
    EXPECT_THAT(section, Not(HasSubstr("VOID")));
    EXPECT_THAT(section, HasSubstr(style == &kCgiPage ? "[alias][unknown: Annie]<br>"
                                                      : "ALIA [unknown]\r\n"));
    // The parents are those of the first FAMC that leads somewhere.
    EXPECT_THAT(section, HasSubstr("Bob Lee</a>"));
    EXPECT_THAT(section, HasSubstr("[mother] [unknown: Bob's first wife]"));
    // FAMS @VOID@ makes no family: the one family has no number.
    EXPECT_THAT(section, HasSubstr("<h3>[family]"));
    EXPECT_THAT(section, Not(HasSubstr("[family] 2")));
    EXPECT_THAT(section, HasSubstr("[husband][unknown]"));
    EXPECT_THAT(section, HasSubstr("&nbsp;[unknown: A stillborn son]\r\n"));
    EXPECT_THAT(section, HasSubstr("Cid Lee</a>"));
  }
}

TEST_F(Gedcom7SectionsTest, SharedNotesAreShownAsNotesAndHtmlAsText) {
  const std::string section = Section(kCgiPage, "I1");
  // Only the leading "@@" of a GEDCOM 7 value is an escape.
  EXPECT_THAT(section, HasSubstr("<p>\r\n@home is where &lt;the&gt; heart is<br>me@@home\r\n"
                                 "</p>\r\n"));
  EXPECT_THAT(section, HasSubstr("<p>\r\nShared &amp; bold<br>text\r\n"
                                 "<br>&lt;second&gt; line \xC3\xA9\r\n</p>\r\n"));
  EXPECT_THAT(section, Not(HasSubstr("alert")));
  EXPECT_THAT(section, Not(HasSubstr("Geteilt")));  // translations are not repeated
  EXPECT_THAT(section, Not(HasSubstr("SNOTE")));
  EXPECT_THAT(section, HasSubstr("<p>\r\nA family's shared note</p>"));
  // The escape of a line shown raw is decoded too.
  EXPECT_THAT(Section(kGeneratorPage, "I1"), HasSubstr("_X @raw\r\n"));
}

TEST_F(Gedcom7SectionsTest, ListsLeaveVoidPointersOut) {
  RequestContext context;
  context.database = db_;
  context.personId = "I2";
  context.person = ReadRecordById(db_, "I2");
  const std::string descendants = Render(kCgiPage, [&](const Page& page) {
    WriteDescendants(page, context, false, 1000);
  });
  EXPECT_THAT(descendants, Not(HasSubstr("VOID")));
  EXPECT_THAT(descendants, HasSubstr("[unknown: Bob's first wife]"));
  EXPECT_THAT(descendants, HasSubstr("Cid Lee</a>"));
  context.personId = "I3";
  context.person = ReadRecordById(db_, "I3");
  const std::string ancestors = Render(kCgiPage, [&](const Page& page) {
    WriteAncestors(page, context, false, 1000);
  });
  EXPECT_THAT(ancestors, Not(HasSubstr("VOID")));
  EXPECT_THAT(ancestors, HasSubstr("Bob Lee</a>"));
}

}  // namespace
