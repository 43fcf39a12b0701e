// The pages of records that are not people, and the media of a person: what each kind of record
// shows, web addresses and files as links (only http and https as addresses), pictures from
// multimedia records, and the privacy of a family's partners.
#include <gtest/gtest.h>

#include "page_bodies_fixture.h"
#include "render/citations.h"
#include "render/person_section.h"
#include "render/record_pages.h"
#include "support/page_markup.h"

namespace render_testing {
namespace {

constexpr std::string_view kRecords =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMS @F1@\n"
    "1 OBJE @M3@\n1 OBJE @M1@\n1 OBJE\n2 FILE https://example.org/a.jpg\n2 TITL Web <photo>\n"
    "1 OBJE\n2 FILE javascript:alert(1)\n2 FORM URL\n1 OBJE @VOID@\n1 OBJE @S1@\n"
    "1 WWW https://example.org/john\n1 WWW ftp://example.org/x\n"
    "0 @I2@ INDI\n1 NAME Mary /Brown/\n1 SEX F\n1 FAMS @F1@\n1 FAMS @F2@\n"
    "0 @I3@ INDI\n1 NAME Secret /Smith/\n1 RESN PRIVACY\n1 FAMS @F2@\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 MARR\n2 DATE 1875\n"
    "0 @F2@ FAM\n1 HUSB @I3@\n1 WIFE @I2@\n1 MARR\n2 DATE 1990\n"
    "0 @M1@ OBJE\n1 FILE photos/john.jpg\n2 FORM jpg\n2 TITL John in 1920\n"
    "1 FILE photos/john2.png\n2 FORM png\n1 NOTE Taken in York\n"
    "0 @M3@ OBJE\n1 FILE letter.pdf\n2 FORM application/pdf\n2 TITL A letter\n"
    "0 @S1@ SOUR\n1 TITL Parish register\n1 AUTH Vicar\n1 REPO @R1@\n2 CALN 12/3\n"
    "1 NOTE Kept in York\n"
    "0 @R1@ REPO\n1 NAME County archive\n1 ADDR 1 Main St\n1 WWW https://archive.example.org\n"
    "0 @N1@ NOTE First line\n1 CONT second line\n1 SOUR @S1@\n2 PAGE p. 4\n"
    "0 @U1@ SUBM\n1 NAME Ann Researcher\n1 EMAIL ann@example.org\n"
    "0 @X1@ _PLACE\n1 NAME York\n"
    "0 TRLR\n";

class RecordPagesTest : public PageBodyTest {
 protected:
  void SetUp() override {
    PageBodyTest::SetUp();
    Database("rec", kRecords);
  }

  // The title and the body of the page of record `id`.
  std::pair<std::string, std::string> RecordPage(const std::string& id) {
    std::unique_ptr<RequestContext> context = Context("rec", id);
    EXPECT_TRUE(context->recordFound);
    EXPECT_TRUE(HasRecordPage(context->recordText));
    std::string title;
    PageSources sources;
    const std::string body = Render(
        kCgiPage,
        [&](const Page& page) {
          const RecordKind kind = RecordKindOf(context->recordText);
          title = RecordPageTitle(page, *context, kind);
          WriteRecordPage(page, *context, kind, title);
        },
        0, context->database, true, nullptr, nullptr, &sources);
    return {title, body};
  }
};

TEST_F(RecordPagesTest, EachKindOfRecordShowsWhatItHoldsInWords) {
  struct Case {
    std::string id;
    std::string title;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"S1",
       "Parish register",
       {"[author] Vicar<br>",
        "[repository] <a href=\"tolvar.cmd?D=rec&P=R1\">County archive</a><br>",
        "[call number] 12/3<br>", "Kept in York"}},
      {"R1", "County archive", {"1 Main St", "[web] <a href=\"https://archive.example.org\">"}},
      {"N1",
       "[note N1]",
       {"First line<br>second line", "<a name=\"cite1.1\" href=\"#source1.1\">[1]</a>",
        "<a href=\"tolvar.cmd?D=rec&P=S1\">Parish register</a>, Vicar. [page] p. 4"}},
      {"M1",
       "John in 1920",
       {"<p><img src=\"/images/john.jpg\" alt=\"John in 1920\"></p>",
        "[media] <a href=\"/images/john2.png\">photos/john2.png</a><br>", "Taken in York"}},
      {"M3", "A letter", {"[media] <a href=\"/images/letter.pdf\">A letter</a><br>"}},
      {"F1",
       "[family of John Smith &amp; Mary Brown]",
       {"<p><a href=\"tolvar.cmd?D=rec&P=I1\">John Smith</a>&nbsp;&nbsp;1850 - <br>"
        "<a href=\"tolvar.cmd?D=rec&P=I2\">Mary Brown</a>",
        "[married]1875"}},
      {"U1", "Ann Researcher", {"[email] ann@example.org<br>"}},
      {"X1", "[record X1]", {"<h3>[other]</h3>", "NAME York"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto [title, body] = RecordPage(c.id);
    EXPECT_EQ(title, c.title);
    EXPECT_NE(body.find("<h2>" + c.title + "</h2>"), std::string::npos) << body;
    for (const std::string& part : c.shown)
      EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
    // The views of the whole database, never those of a person.
    EXPECT_NE(body.find("value=\"E\""), std::string::npos);
    EXPECT_EQ(body.find("value=\"A\""), std::string::npos);
    EXPECT_EQ(body.find("[unnamed]"), std::string::npos);
    EXPECT_EQ(FindMarkupProblem(body), "");
  }
}

TEST_F(RecordPagesTest, AFamilyWithAPrivatePartnerWithholdsItsDetails) {
  const auto [title, body] = RecordPage("F2");
  EXPECT_EQ(title, "[family of Secret Smith &amp; Mary Brown]");
  // The private partner is named without a link, as every person link names him.
  EXPECT_NE(body.find("<p>Secret Smith&nbsp;&nbsp;"), std::string::npos) << body;
  EXPECT_NE(body.find("[withheld]"), std::string::npos);
  EXPECT_EQ(body.find("1990"), std::string::npos);
  EXPECT_EQ(body.find("P=I3"), std::string::npos);
}

TEST_F(RecordPagesTest, APersonShowsTheFirstPictureAndListsTheOtherMediaAsLinks) {
  std::unique_ptr<RequestContext> context = Context("rec", "I1");
  const std::string body = Render(kCgiPage, [&](const Page& page) {
    WritePersonSection(page, "I1", context->database, &context->person, "", "John Smith", nullptr);
  });
  // The picture is the multimedia record's first image, described by its title; the PDF before
  // it is no picture.
  EXPECT_EQ(body.find("<img style=\"float: right;\" src=\"/images/john.jpg\" alt=\"John in 1920\" "
                      "title=\"John in 1920\">"),
            0u)
      << body;
  const std::string media =
      "[media] <a href=\"/images/letter.pdf\">A letter</a><br>\r\n"
      // A picture on the web is a link, never a picture.
      "[media] <a href=\"https://example.org/a.jpg\">Web &lt;photo&gt;</a><br>\r\n"
      // An address of another scheme is text; a void pointer and a pointer to a source show
      // nothing.
      "[media] javascript:alert(1)<br>\r\n"
      "[web] <a href=\"https://example.org/john\">https://example.org/john</a><br>\r\n"
      "[web] ftp://example.org/x<br>\r\n";
  EXPECT_NE(body.find(media), std::string::npos) << body;
  EXPECT_EQ(body.find("OBJE"), std::string::npos);
  EXPECT_EQ(body.find("WWW"), std::string::npos);
  EXPECT_EQ(FindMarkupProblem(body), "");
}

}  // namespace
}  // namespace render_testing
