// The surname index and the surname page: their HTML, the person lines (which must be the lines
// of the page of everyone), hostile surnames, and the large index that shows one group.
#include "render/surname_pages.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/output_sink.h"
#include "page_bodies_fixture.h"
#include "render/index_pages.h"
#include "render/page_style.h"
#include "render/privacy_rule.h"
#include "support/generated_database.h"
#include "web/request.h"

namespace render_testing {
namespace {

// Compares the surname index and the surname pages with exact HTML and with two other sources of
// the same facts: the page of everyone and the records themselves. Most tests build a small
// database from GEDCOM text, write the index, take the surname links out of it, decode them as a
// request would be and write the page each one leads to. The person lines found that way are
// sorted before they are compared, since the pages list people in different orders. The texts
// below stand in brackets, so that an expected page shows which text was used and where its
// placeholder was filled.
constexpr std::string_view kSurnameTexts =
    "Tolvar.ListingSurnames [surnames]\nTolvar.ListingSurname [surname %a]\n"
    "Surname.Index [index]\nSurname.Heading [heading %a]\nSurname.PeopleCount (%1)\n"
    "Surname.Total [surnames %1]\nSurname.NoSurname [none]\nSurname.OtherInitial [other]\n"
    "Surname.ChooseInitial [choose]\nSurname.BackToIndex [back]\nSurname.Unknown [unknown %a]\n"
    "Surname.Unavailable [unavailable]\n"
    "Search.Heading [search %a]\nSearch.None [none match %a]\n"
    "Search.More [%1 more]\nTolvar.ListingSearch [find %a]\n";

class SurnamePagesTest : public PageBodyTest {
 protected:
  // The base fixture is set up first; the texts are then put in force for every test of the class,
  // so the expected pages can rely on words such as [index].
  void SetUp() override {
    PageBodyTest::SetUp();
    UseTexts("SN", kSurnameTexts);
  }

  // A width other than 0 is carried on in the form and in the links, as the small index shows with
  // 80. `initial` chooses the group of a large index, and an empty one means that none is chosen.
  std::string Index(GedcomDatabase* db, std::string_view initial, std::uint32_t width = 0) {
    return Render(
        kCgiPage, [&](const Page& page) { WriteSurnameIndex(page, *db, initial); }, width, nullptr,
        db->utf8);
  }
  std::string SurnamePage(GedcomDatabase* db, std::string_view surname) {
    return Render(
        kCgiPage, [&](const Page& page) { WriteSurnamePage(page, *db, surname); }, 0, nullptr,
        db->utf8);
  }
  std::string Everyone(const std::string& name) {
    auto context = Context(name, "");
    return Render(
        kCgiPage, [&](const Page& page) { WriteEveryone(page, *context, false); }, 0, nullptr,
        context->database->utf8);
  }

  // Without a rule, and with a rule that keeps people presumed living private and hides their
  // names: the surname pages of `db` show each person as the page of everyone does.
  void ExpectTheLinesOfTheEveryonePage(GedcomDatabase* db, std::size_t fewestPeople);
};

// The lines of `html` that hold a person, sorted.
std::vector<std::string> PersonLines(const std::string& html) {
  // Sorting makes the result independent of page order but keeps duplicates, so a person listed
  // twice or left out still makes a comparison fail.
  std::vector<std::string> lines = PersonLinesOf(html);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The query of every surname link of `html` (the text behind "tolvar.cmd?" up to the quote).
std::vector<std::string> SurnameQueries(const std::string& html) {
  std::vector<std::string> queries;
  // The start holds the script name, so links to a heading on the same page, such as #L0, are not
  // matched.
  constexpr std::string_view kStart = "<a href=\"tolvar.cmd?";
  for (std::size_t at = html.find(kStart); at != std::string::npos;
       at = html.find(kStart, at + 1)) {
    const std::size_t from = at + kStart.size();
    const std::string query = html.substr(from, html.find('"', from) - from);
    // Links to an initial carry L and links to a person carry P; only those with N lead to a
    // surname. The name may be empty, as for the people without a surname.
    if (query.find("&N=") != std::string::npos) queries.push_back(query);
  }
  return queries;
}

// Lee and LEE differ in case only and must fall together. The third surname looks like markup with
// an entity in it, so each of its characters has to be escaped for the page and encoded for the
// link. Dora has no surname at all, and Bob's RESN line takes away his link.
constexpr std::string_view kSmall =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 BIRT\n2 DATE 1900\n"
    "0 @I2@ INDI\n1 NAME Bob /LEE/\n1 DEAT\n2 DATE 1950\n1 RESN privacy\n"
    "0 @I3@ INDI\n1 NAME Cy /<b>&amp;/\n"
    "0 @I4@ INDI\n1 NAME Dora\n"
    "0 TRLR\n";

TEST_F(SurnamePagesTest, SmallIndexShowsEveryGroupOnOnePage) {
  GedcomDatabase* db = Database("family", kSmall);
  // The headings are numbered in page order, and the row at the top leads to them by those
  // numbers. The total counts surnames and not people: Lee, the one that looks like markup and the
  // missing one make 3, though there are four people.
  EXPECT_EQ(Index(db, "", 80),
            Crlf("<form method=\"get\" action=\"tolvar.cmd\">\n"
                 "<input type=hidden name=\"D\" value=\"family\">\n"
                 "<input type=hidden name=\"V\" value=\"F\">\n"
                 "<input type=hidden name=\"w\" value=\"80\">\n"
                 "<input type=\"text\" name=\"N\" value=\"\">\n"
                 "<input type=\"submit\" value=\"[find]\"></form>\n"
                 "<h2>[index]</h2>\n"
                 "<p><a href=\"#L0\">L</a>&nbsp;&nbsp;\n"
                 "<a href=\"#L1\">[other]</a>&nbsp;&nbsp;\n"
                 "<a href=\"#L2\">[none]</a>&nbsp;&nbsp;\n"
                 "</p>\n"
                 "<h3 id=\"L0\">L</h3>\n"
                 "<a href=\"tolvar.cmd?D=family&w=80&V=S&N=Lee\">Lee</a> (2)<br>\n"
                 "<h3 id=\"L1\">[other]</h3>\n"
                 "<a href=\"tolvar.cmd?D=family&w=80&V=S&N=%3Cb%3E%26amp%3B\">&lt;b&gt;&amp;amp;"
                 "</a> (1)<br>\n"
                 "<h3 id=\"L2\">[none]</h3>\n"
                 "<a href=\"tolvar.cmd?D=family&w=80&V=S&N=\">[none]</a> (1)<br>\n"
                 "<p>[surnames 3]</p>\n"));
}

TEST_F(SurnamePagesTest, SurnamePageListsItsPeopleAsTheEveryonePageDoes) {
  GedcomDatabase* db = Database("family", kSmall);
  // The search ignores case, but the heading shows the spelling of the index, Lee. Each person
  // keeps the spelling of the record, so Bob appears as LEE. The link back names the group L.
  EXPECT_EQ(SurnamePage(db, "lee"),
            Crlf("<p><a href=\"tolvar.cmd?D=family&V=S&L=L\">[back]</a></p>\n"
                 "<h2>[heading Lee]</h2>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I1\">Ann Lee</a>&nbsp;&nbsp;1900 - <br>\n"
                 "Bob LEE&nbsp;&nbsp;- 1950<br>\n"
                 "<p>[total 2]</p>\n"));
  // An unknown surname belongs to no group, so its link back has no L, and the heading repeats the
  // name as it was asked for.
  EXPECT_EQ(SurnamePage(db, "Smith"), Crlf("<p><a href=\"tolvar.cmd?D=family&V=S\">[back]</a></p>\n"
                                           "<h2>[heading Smith]</h2>\n"
                                           "<p>[unknown Smith]</p>\n"
                                           "<p>[total 0]</p>\n"));
  // An empty surname is a valid request: it lists the people without a surname and is not treated
  // as unknown.
  EXPECT_EQ(
      PersonLines(SurnamePage(db, "")),
      std::vector<std::string>{"<a href=\"tolvar.cmd?D=family&P=I4\">Dora</a>&nbsp;&nbsp;<br>"});
}

// Goes the way a visitor goes: from the index to each surname link, through the query decoder to
// the surname page. The lines of all those pages together must equal the lines of the page of
// everyone, so a person missing from the index, listed under two surnames or written differently
// is found.
void SurnamePagesTest::ExpectTheLinesOfTheEveryonePage(GedcomDatabase* db,
                                                       std::size_t fewestPeople) {
  // The links are gathered once, before the loop, so both rounds follow the same ones.
  const std::vector<std::string> queries = SurnameQueries(Index(db, ""));
  // The current year is fixed, because the set of people presumed living would otherwise change
  // with the clock.
  const PrivacyRule rule{.livingRule = true, .years = 100, .hideNames = true, .currentYear = 2026};
  // The cast gives both elements the same type; a braced list of a bare nullptr and &rule has no
  // common type to deduce.
  for (const PrivacyRule* privacy : {static_cast<const PrivacyRule*>(nullptr), &rule}) {
    SCOPED_TRACE(privacy == nullptr ? "no rule" : "rule");
    // Both kinds of page go through this one function, so they share style, language, encoding and
    // rule, and a difference can only come from the writers. The text is read after Finish, when
    // the sink has handed over all it holds.
    const auto render = [&](const auto& write) {
      std::string written;
      OutputSink out(&written);
      const Page page{.out = out,
                      .style = kCgiPage,
                      .language = language_,
                      .utf8 = db->utf8,
                      .privacy = privacy};
      write(page);
      EXPECT_TRUE(out.Finish());
      return PersonLines(written);
    };
    std::vector<std::string> fromSurnames;
    for (const std::string& query : queries) {
      const PageRequest request = DecodeQuery(query);
      // An empty surname must still count as given, or the link of the people without a surname
      // would not lead to their page.
      ASSERT_TRUE(request.surnameGiven) << query;
      const std::vector<std::string> lines =
          render([&](const Page& page) { WriteSurnamePage(page, *db, request.surname); });
      fromSurnames.insert(fromSurnames.end(), lines.begin(), lines.end());
    }
    std::sort(fromSurnames.begin(), fromSurnames.end());
    auto context = Context(db->name, "");
    std::vector<std::string> everyone =
        render([&](const Page& page) { WriteEveryone(page, *context, false); });
    std::sort(everyone.begin(), everyone.end());
    // Two empty lists would be equal as well, so a lower bound makes sure that people were
    // compared.
    EXPECT_GE(everyone.size(), fewestPeople);
    EXPECT_EQ(fromSurnames, everyone);
  }
}

TEST_F(SurnamePagesTest, EveryPersonOfTheSampleFamilyHasTheLineOfTheEveryonePage) {
  const std::optional<std::string> family =
      testing_support::ReadFile(testing_support::SourceDir() + "/examples/family.ged");
  ASSERT_TRUE(family.has_value());
  ExpectTheLinesOfTheEveryonePage(Database("family", *family), 30);
}

TEST_F(SurnamePagesTest, OddValuesGiveTheLinesOfTheEveryonePage) {
  // Blanks behind the tags, dates without a year or with blanks at their end, an empty name, a
  // death line without date, a year form the life span does not show.
  GedcomDatabase* db = Database("odd",
                                "0 HEAD\n1 CHAR UTF-8\n"
                                "0 @I1@ INDI\n1 NAME    Ann  /Lee/  \n1 BIRT\n2 DATE    1850\n"
                                "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 BIRT\n2 DATE ABT 1850 \n"
                                "1 DEAT\n2 DATE   \n"
                                "0 @I3@ INDI\n1 NAME\n1 DEAT\n"
                                "0 @I4@ INDI\n1 NAME Cy /Lee/\n1 BIRT\n2 DATE 1850/51\n"
                                "1 DEAT\n2 DATE BET 1900 AND 1910\n"
                                "0 @I5@ INDI\n1 NAME /Lee/ Jr\n1 DEAT\n2 DATE 3 MAY 2020\n"
                                "0 @I6@ INDI\n1 NAME Eve /Lee/\n1 RESN privacy\n1 BIRT\n"
                                "2 DATE 1700\n"
                                "0 TRLR\n");
  ExpectTheLinesOfTheEveryonePage(db, 6);
}

TEST_F(SurnamePagesTest, HostileSurnamesAreEscapedAndTheirLinksLeadToThem) {
  // Each surname aims at another step: a script tag at the HTML, the ampersand and semicolon at
  // the splitting of the query, the percent signs at decoding and placeholders, and the plus sign
  // at decoding, where a bare plus would come back as a blank.
  GedcomDatabase* db = Database("family",
                                "0 HEAD\n1 CHAR UTF-8\n"
                                "0 @I1@ INDI\n1 NAME A /<script>alert(1)</script>/\n"
                                "0 @I2@ INDI\n1 NAME B /x&D=other;P=I9/\n"
                                "0 @I3@ INDI\n1 NAME C /100%1 %a \"q\"/\n"
                                "0 @I4@ INDI\n1 NAME D /M\xC3\xBCller+Sohn/\n"
                                "0 TRLR\n");
  const std::string index = Index(db, "");
  EXPECT_EQ(index.find("<script"), std::string::npos);
  EXPECT_NE(index.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  const std::vector<std::string> queries = SurnameQueries(index);
  ASSERT_EQ(queries.size(), 4u);
  std::vector<std::string> found;
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    // None of these characters may stand unencoded in the query, as a quote or an angle bracket
    // could end the attribute or the tag.
    EXPECT_EQ(query.find_first_of("<>\"' "), std::string::npos);
    const PageRequest request = DecodeQuery(query);
    EXPECT_EQ(request.databaseName, "family");  // a surname never changes the other keys
    EXPECT_EQ(request.personId, "");
    const std::string page = SurnamePage(db, request.surname);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // A total of 1 proves that the decoded surname is the one in the index; a name changed on the
    // way would be unknown and give 0.
    EXPECT_NE(page.find("<p>[total 1]</p>"), std::string::npos) << page;
    const std::vector<std::string> lines = PersonLines(page);
    ASSERT_EQ(lines.size(), 1u);
    // Keeps the opening link tag only, which holds the person's id. After sorting, the four tags
    // must be I1 to I4, so each link led to a different person.
    found.push_back(lines[0].substr(0, lines[0].find('>') + 1));
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{
                "<a href=\"tolvar.cmd?D=family&P=I1\">", "<a href=\"tolvar.cmd?D=family&P=I2\">",
                "<a href=\"tolvar.cmd?D=family&P=I3\">", "<a href=\"tolvar.cmd?D=family&P=I4\">"}));
  // The heading holds the surname as text: "%1" and "%a" are not taken for placeholders.
  EXPECT_NE(SurnamePage(db, "100%1 %a \"q\"").find("<h2>[heading 100%1 %a \"q\"]</h2>"),
            std::string::npos);
}

TEST_F(SurnamePagesTest, LargeIndexShowsTheRowOfInitialsAndTheChosenGroup) {
  std::string lines = "0 HEAD\n1 CHAR UTF-8\n";
  // The loop runs up to and including the limit, which makes one surname more than fits on one
  // page. Even numbers go to B and odd ones to K: with a limit of 300 that is 151 and 150, and the
  // surname added below makes the 302 of the expected total.
  for (std::size_t i = 0; i <= kSurnamesOnOnePage; ++i) {
    const char initial = i % 2 == 0 ? 'B' : 'K';
    lines +=
        "0 @I" + std::to_string(i) + "@ INDI\n1 NAME X /" + initial + std::to_string(i) + "/\n";
  }
  // The literal is split after the last byte of the letter, because a hex escape takes all hex
  // digits that follow and would swallow the "be" of the name.
  lines +=
      "0 @I9999@ INDI\n1 NAME Y /\xC3\x85"
      "berg/\n0 TRLR\n";  // Åberg, under A
  GedcomDatabase* db = Database("big", lines);
  const std::string row =
      "<form method=\"get\" action=\"tolvar.cmd\">\r\n"
      "<input type=hidden name=\"D\" value=\"big\">\r\n"
      "<input type=hidden name=\"V\" value=\"F\">\r\n"
      "<input type=\"text\" name=\"N\" value=\"\">\r\n"
      "<input type=\"submit\" value=\"[find]\"></form>\r\n"
      "<h2>[index]</h2>\r\n"
      "<p><a href=\"tolvar.cmd?D=big&V=S&L=A\">A</a>&nbsp;&nbsp;\r\n"
      "<a href=\"tolvar.cmd?D=big&V=S&L=B\">B</a>&nbsp;&nbsp;\r\n"
      "<a href=\"tolvar.cmd?D=big&V=S&L=K\">K</a>&nbsp;&nbsp;\r\n"
      "</p>\r\n";
  EXPECT_EQ(Index(db, ""), row + "<p>[choose]</p>\r\n<p>[surnames 302]</p>\r\n");
  // An initial without surnames gives the same page as no initial: the row and the request to
  // choose.
  EXPECT_EQ(Index(db, "Q"), Index(db, ""));
  // The initial is matched without regard to case and to the ring on the letter. The link has the
  // surname's bytes encoded, the page shows them as they are.
  EXPECT_EQ(Index(db, "a"), row +
                                "<h3 id=\"L0\">A</h3>\r\n"
                                "<a href=\"tolvar.cmd?D=big&V=S&N=%C3%85berg\">\xC3\x85"
                                "berg</a> (1)<br>\r\n"
                                "<p>[surnames 302]</p>\r\n");
  const std::string k = Index(db, "K");
  // The links of the row carry L and are not counted, so these are the surnames of K alone, the
  // odd numbers up to the limit.
  EXPECT_EQ(SurnameQueries(k).size(), kSurnamesOnOnePage / 2);
  EXPECT_EQ(k.find("N=B"), std::string::npos);
  // The surname page leads back to its group.
  EXPECT_TRUE(SurnamePage(db, "k1").starts_with(
      "<p><a href=\"tolvar.cmd?D=big&V=S&L=K\">[back]</a></p>\r\n"));
}

TEST_F(SurnamePagesTest, TheNameIndexKeepsTheLifeFactsOfEveryRecord) {
  // The sample family, a generated database and every real sample file: for every individual,
  // what the name index keeps is what the record itself says, and the privacy verdict a surname
  // page reaches from it is the verdict of the person's own record, under rules of several ages.
  const std::optional<std::string> family =
      testing_support::ReadFile(testing_support::SourceDir() + "/examples/family.ged");
  ASSERT_TRUE(family.has_value());
  const std::string generated = GeneratedGedcom(2000);
  std::vector<std::pair<std::string, std::string>> files = {{"family", *family},
                                                            {"gen", generated}};
  // The samples are optional; without their directory the test runs on the two files above.
  if (const std::optional<std::string> samples = testing_support::SamplesDir()) {
    for (const auto& entry : std::filesystem::directory_iterator(*samples)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".ged" && extension != ".GED") continue;
      const std::optional<std::string> lines = testing_support::ReadFile(entry.path().string());
      ASSERT_TRUE(lines.has_value());
      // The number comes from the files collected so far, starting at s2, so no two databases
      // share a name.
      files.emplace_back("s" + std::to_string(files.size()), *lines);
    }
  }
  // The rules differ in age limit and current year, so the same event year falls on different
  // sides of the limit, and verdicts of both kinds can be compared.
  const PrivacyRule rules[] = {{.livingRule = true, .years = 100, .currentYear = 2026},
                               {.livingRule = true, .years = 50, .currentYear = 1950},
                               {.livingRule = true, .years = 110, .hideNames = true,
                                .currentYear = 1800}};
  for (const auto& [name, lines] : files) {
    SCOPED_TRACE(name);
    GedcomDatabase* db = Database(name, lines);
    const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
    ASSERT_NE(index, nullptr);
    std::uint64_t checked = 0;
    for (const NameInitial& initial : index->initials) {
      ForEachSurname(*index, initial, [&](const NameSurname& surname) {
        return ReadSurnamePeople(*index, surname, [&](const NamePerson& person) {
          RecordList record;
          // The seek has to come first, since the tree is read from the place it sets. A fatal
          // check is not possible here: it returns without a value, and this callback returns a
          // bool.
          EXPECT_TRUE(SeekRecord(db, person.id));
          ReadRecordTree(db, &record);
          const LifeFacts facts = ReadLifeFacts(record.get());
          EXPECT_EQ(person.hasDeathLine, facts.hasDeathLine) << person.id;
          EXPECT_EQ(static_cast<int>(person.earliestEventYear), facts.earliestEventYear)
              << person.id;
          EXPECT_EQ(person.resnPrivacy, HasResnPrivacy(record.get())) << person.id;
          for (const PrivacyRule& rule : rules) {
            std::string unused;
            OutputSink out(&unused);
            // The page serves only to carry the rule to the two judgements; nothing is written to
            // it.
            const Page page{.out = out, .style = kCgiPage, .language = language_, .privacy = &rule};
            const PersonPrivacy fromRecord = JudgeRecord(page, record.get());
            // The facts are put together from the index entry alone, as a surname page has to do
            // without reading the record. A field that differs in the index could show or hide a
            // person wrongly, so all three parts of the verdict are compared.
            const PersonPrivacy fromIndex =
                JudgePrivacy(page, person.resnPrivacy,
                             LifeFacts{.hasDeathLine = person.hasDeathLine,
                                       .earliestEventYear =
                                           static_cast<int>(person.earliestEventYear)});
            EXPECT_EQ(fromIndex.isPrivate, fromRecord.isPrivate) << person.id;
            EXPECT_EQ(fromIndex.hidesName, fromRecord.hidesName) << person.id;
            EXPECT_EQ(fromIndex.hidesLifespan, fromRecord.hidesLifespan) << person.id;
          }
          ++checked;
          return true;
        });
      });
    }
    // The count shows that the walk over initials, surnames and people reached as many persons as
    // the index claims. The second check guards against an empty walk, but only for the two files
    // known to be large enough.
    EXPECT_EQ(checked, index->personCount);
    if (name == "family" || name == "gen") EXPECT_GT(checked, 30u);
  }
}

TEST_F(SurnamePagesTest, ThePagesRuleMakesPeoplePresumedLivingPrivate) {
  GedcomDatabase* db = Database("family",
                                "0 HEAD\n1 CHAR UTF-8\n"
                                "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 BIRT\n2 DATE 1990\n"
                                "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 BIRT\n2 DATE 1995\n1 BURI\n"
                                "0 @I3@ INDI\n1 NAME Cy /Lee/\n1 CHR\n2 DATE 12 MAR 1801\n"
                                "0 @I4@ INDI\n1 NAME Dan /Lee/\n"
                                "0 TRLR\n");
  // In 2026, Ann is 36 years from her birth and within the 100 of the rule. Bob's 1995 is later
  // still, but his BURI line, even without a date, counts as a death. Cy's 1801 lies 225 years
  // back. The rule does not hide names, so the lines can still be found by first name below.
  const PrivacyRule rule{.livingRule = true, .years = 100, .currentYear = 2026};
  const auto page = [&](const PrivacyRule* privacy) {
    std::string written;
    OutputSink out(&written);
    const Page surnamePage{
        .out = out, .style = kCgiPage, .language = language_, .utf8 = true, .privacy = privacy};
    WriteSurnamePage(surnamePage, *db, "Lee");
    EXPECT_TRUE(out.Finish());
    return PersonLines(written);
  };
  // Without the rule everyone is linked; with it, Ann (born 1990) and Dan (no dates at all) are
  // presumed living, Bob (buried) and Cy (christened 1801) are not.
  for (const std::string& line : page(nullptr)) EXPECT_TRUE(line.starts_with("<a href=")) << line;
  const std::vector<std::string> ruled = page(&rule);
  ASSERT_EQ(ruled.size(), 4u);
  std::size_t linked = 0;
  for (const std::string& line : ruled) {
    // A private person keeps a line but loses the link, so the start of the line tells the
    // verdict.
    const bool isLinked = line.starts_with("<a href=");
    linked += isLinked ? 1 : 0;
    const bool living =
        line.find("Ann") != std::string::npos || line.find("Dan") != std::string::npos;
    EXPECT_EQ(isLinked, !living) << line;
  }
  // Bob and Cy are the two. The total is checked apart from the single lines, so that the loop
  // cannot pass with a name missing from the page.
  EXPECT_EQ(linked, 2u);
}

}  // namespace
}  // namespace render_testing
