// The search page: a table of queries against the sample family, a generated database checked
// against its surname pages, the limit of lines, requests without a word, hostile and over-long
// requests, and the privacy rule.
#include "render/search_page.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/output_sink.h"
#include "names/name_keys.h"
#include "names/name_search.h"
#include "page_bodies_fixture.h"
#include "render/page_style.h"
#include "render/privacy_rule.h"
#include "render/surname_pages.h"
#include "support/generated_database.h"
#include "web/request.h"

namespace render_testing {
namespace {

constexpr std::string_view kSearchTexts =
    "Tolvar.ListingSurnames [surnames]\nTolvar.ListingSurname [surname %a]\n"
    "Surname.Index [index]\nSurname.Heading [heading %a]\nSurname.PeopleCount (%1)\n"
    "Surname.Total [surnames %1]\nSurname.NoSurname [none]\nSurname.OtherInitial [other]\n"
    "Surname.BackToIndex [back]\nSurname.Unknown [unknown %a]\n"
    "Surname.Unavailable [unavailable]\nPerson.PrivateName [private]\n"
    "Tolvar.ListingSearch [find %a]\nSearch.Heading [search %a]\nSearch.None [no match %a]\n"
    "Search.More [%1 more]\n";

class SearchPageTest : public PageBodyTest {
 protected:
  void SetUp() override {
    PageBodyTest::SetUp();
    UseTexts("SE", kSearchTexts);
  }

  std::string Search(GedcomDatabase* db, std::string_view words,
                     const PrivacyRule* privacy = nullptr) {
    const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
    EXPECT_NE(index, nullptr);
    return Render(
        kCgiPage, [&](const Page& page) { WriteSearchPageFrom(page, *db, index.get(), words); }, 0,
        nullptr, db->utf8, privacy);
  }
  std::string Title(GedcomDatabase* db, std::string_view words) {
    std::string title;
    Render(kCgiPage, [&](const Page& page) { title = SearchPageTitle(page, *db, words); });
    return title;
  }
  std::string SurnameIndex(GedcomDatabase* db) {
    const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
    return Render(
        kCgiPage, [&](const Page& page) { WriteSurnameIndexFrom(page, *db, index.get(), ""); }, 0,
        nullptr, db->utf8);
  }
  // Every person of every surname page in the order of the index, with the line the page writes
  // for the person.
  std::vector<std::pair<std::string, std::string>> LinesOfEverySurnamePage(GedcomDatabase* db) {
    const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
    std::vector<std::pair<std::string, std::string>> lines;
    for (const NameInitial& initial : index->initials) {
      ForEachSurname(*index, initial, [&](const NameSurname& surname) {
        return ReadSurnamePeople(*index, surname, [&](const NamePerson& person) {
          std::string scratch;
          const std::string line = Render(
              kCgiPage, [&](const Page& page) { WriteNamePersonLine(page, *db, person, &scratch); },
              0, nullptr, db->utf8);
          lines.emplace_back(person.id, line.substr(0, line.size() - 2));
          return true;
        });
      });
    }
    return lines;
  }

  GedcomDatabase* SampleFamily() {
    const std::optional<std::string> family =
        testing_support::ReadFile(testing_support::SourceDir() + "/examples/family.ged");
    EXPECT_TRUE(family.has_value());
    return Database("family", family.value_or(""));
  }

  // Each person line as the identifier it links to, or its text up to the life span when it has
  // no link (a private person).
  static std::vector<std::string> Listed(const std::string& html) {
    std::vector<std::string> people;
    for (const std::string& line : PersonLinesOf(html)) {
      const std::size_t link = line.find("&P=");
      if (link != std::string::npos) {
        people.push_back(line.substr(link + 3, line.find('"', link) - link - 3));
      } else {
        people.push_back(line.substr(0, line.find("&nbsp;")));
      }
    }
    return people;
  }
};

using People = std::vector<std::string>;

TEST_F(SearchPageTest, QueriesFindTheirPeopleOfTheSampleFamily) {
  GedcomDatabase* db = SampleFamily();
  const struct {
    std::string query;
    std::vector<std::string> people;
  } cases[] = {
      // One word, in any letter case: a given name or the surname; in surname-page order
      // (surnames, then given names, then birth year).
      {"thomas", {"I21", "I1"}},
      {"THOMAS", {"I21", "I1"}},
      {"Johan", {"I18", "I34"}},
      {"maria", {"I4", "I36", "I18"}},
      {"anna", {"I29", "I36"}},
      {"greta", {"I33"}},  // no surname: the last group
      {"ashworth",
       {"I7", "David Ashworth", "I6", "I19", "I13", "I23", "I3", "I20", "I11", "I17", "I14", "I16",
        "Richard Ashworth", "Susan Ashworth", "I21", "I1"}},
      // Two words: both must match.
      {"friedrich ashworth", {"I13"}},
      {"ashworth  friedrich", {"I13"}},
      {"friedrich+m%C3%BCller", {}},  // the request's escapes are the request's business
      {"friedrich+m\xC3\xBCller", {"I35"}},
      {"thomas fairbairn", {}},
      // Letters beyond ASCII, folded as the index folds them.
      {"m\xC3\xBCller", {"I35", "I37", "I12"}},
      {"M\xC3\x9CLLER", {"I35", "I37", "I12"}},
      {"muller", {}},
      {"\xC3\xA9mile", {"I38"}},
      {"\xC3\x89MILE dubois", {"I38"}},
      // Particles: a surname of several words, spelt from its start.
      {"van der Berg", {"I30", "I26", "I18", "I34", "I28", "I32"}},
      {"van+der+b", {"I30", "I26", "I18", "I34", "I28", "I32"}},
      {"pieter van der berg", {"I28"}},
      {"berg", {}},
      {"der berg", {}},
      {"de", {"I29", "I4"}},  // the surname "de Vries", the given name "de" of Maria Isabel
      {"de la cruz", {"I4"}},
      {"la cruz", {"I4"}},
      // No match.
      {"Zebedee", {}},
      {"ashworth zebedee", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string page = Search(db, c.query);
    EXPECT_EQ(Listed(page), c.people);
    const std::string total = "<p>[total " + std::to_string(c.people.size()) + "]</p>\r\n";
    EXPECT_TRUE(page.ends_with(total)) << page;
    EXPECT_EQ(page.find("<p>[no match ") != std::string::npos, c.people.empty());
    EXPECT_EQ(page.find("more]"), std::string::npos);
  }
}

TEST_F(SearchPageTest, ThePageHoldsTheFormTheHeadingAndTheWordsAsTyped) {
  GedcomDatabase* db = SampleFamily();
  EXPECT_EQ(Search(db, "van+der  berg"),
            Crlf("<form method=\"get\" action=\"tolvar.cmd\">\n"
                 "<input type=hidden name=\"D\" value=\"family\">\n"
                 "<input type=hidden name=\"V\" value=\"F\">\n"
                 "<input type=\"text\" name=\"N\" value=\"van der  berg\">\n"
                 "<input type=\"submit\" value=\"[find]\"></form>\n"
                 "<p><a href=\"tolvar.cmd?D=family&V=S\">[back]</a></p>\n"
                 "<h2>[search van der  berg]</h2>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I30\">Cornelis van der Berg</a>"
                 "&nbsp;&nbsp;1835 - 1898<br>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I26\">Hendrik van der Berg</a>"
                 "&nbsp;&nbsp;1768 - 1835<br>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I18\">Johanna Maria van der Berg</a>"
                 "&nbsp;&nbsp;1802 - 1870<br>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I34\">Johannes van der Berg</a>"
                 "&nbsp;&nbsp;1895 - 1965<br>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I28\">Pieter van der Berg</a>"
                 "&nbsp;&nbsp;1799 - 1859<br>\n"
                 "<a href=\"tolvar.cmd?D=family&P=I32\">Willem van der Berg</a>"
                 "&nbsp;&nbsp;1868 - 1930<br>\n"
                 "<p>[total 6]</p>\n"));
  EXPECT_EQ(Title(db, "van+der  berg"), "[find van der  berg]");
  const std::string none = Search(db, "Zebedee");
  EXPECT_TRUE(
      none.ends_with("<h2>[search Zebedee]</h2>\r\n<p>[no match Zebedee]</p>\r\n"
                     "<p>[total 0]</p>\r\n"))
      << none;
}

TEST_F(SearchPageTest, ARequestWithoutAWordGetsTheSurnameIndex) {
  GedcomDatabase* db = SampleFamily();
  const std::string index = SurnameIndex(db);
  ASSERT_NE(index.find("<h2>[index]</h2>"), std::string::npos);
  for (const char* junk : {"", "   ", "+++", "--- !! ?", "%%", "&", "\xC3\x97", "\xC3"}) {
    SCOPED_TRACE(junk);
    EXPECT_EQ(Search(db, junk), index);
    EXPECT_EQ(Title(db, junk), "[surnames]");
  }
}

TEST_F(SearchPageTest, HostileAndOverlongRequestsStayTextAndAreCutWhole) {
  GedcomDatabase* db = SampleFamily();
  const std::string attack = "<img src=x onerror=alert(1)>\"><b onmouseover=alert(2)>' %1 %a";
  const std::string page = Search(db, attack);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b "), std::string::npos);
  const std::string escaped =
      "&lt;img src=x onerror=alert(1)&gt;\"&gt;&lt;b onmouseover=alert(2)&gt;' %1 %a";
  EXPECT_NE(page.find("<h2>[search " + escaped + "]</h2>"), std::string::npos) << page;
  EXPECT_NE(page.find("value=\"&lt;img src=x onerror=alert(1)&gt;&quot;&gt;&lt;b "
                      "onmouseover=alert(2)&gt;' %1 %a\">"),
            std::string::npos)
      << page;
  EXPECT_EQ(Title(db, attack), "[find " + escaped + "]");

  // A query of 500 characters reaches the page through the request decoder, cut to what a
  // request holds.
  const PageRequest letters = DecodeQuery("D=family&V=F&N=" + std::string(500, 'a'));
  EXPECT_EQ(letters.view, ViewKind::Find);
  EXPECT_EQ(letters.surname, std::string(kQueryCapacity - 15, 'a'));
  EXPECT_TRUE(Search(db, letters.surname).ends_with("<p>[total 0]</p>\r\n"));
  // One of letters beyond ASCII is cut inside an escape ("%C3%B"): the request drops the split
  // escape, and the search the byte of a character without its end, on the page too.
  std::string umlauts = "ab";
  while (umlauts.size() < 500) umlauts += "%C3%BC";
  const PageRequest cut = DecodeQuery("D=family&V=F&N=" + umlauts);
  std::string whole = "ab";
  for (int i = 0; i < 39; ++i) whole += "\xC3\xBC";
  EXPECT_EQ(cut.surname, whole + "\xC3");
  const std::string cutPage = Search(db, cut.surname);
  EXPECT_NE(cutPage.find("value=\"" + whole + "\">"), std::string::npos) << cutPage;
  EXPECT_NE(cutPage.find("<h2>[search " + whole + "]</h2>"), std::string::npos);
  EXPECT_EQ(cutPage.find("\xC3<"), std::string::npos);
  EXPECT_EQ(cutPage.find("\xC3\""), std::string::npos);
  EXPECT_EQ(Title(db, cut.surname), "[find " + whole + "]");
}

TEST_F(SearchPageTest, AGeneratedDatabaseGivesTheLinesOfItsSurnamePages) {
  const std::string generated = GeneratedGedcom(3000);
  // The NAME of each individual, read from the file as written.
  std::map<std::string, std::string> names;
  std::string id;
  for (std::size_t at = 0; at < generated.size();) {
    const std::size_t end = generated.find('\n', at);
    const std::string_view line = std::string_view(generated).substr(at, end - at);
    at = end + 1;
    if (line.starts_with("0 @") && line.ends_with("@ INDI")) {
      id = std::string(line.substr(3, line.size() - 9));
    } else if (line.starts_with("1 NAME ") && !id.empty()) {
      names.emplace(id, line.substr(7));
      id.clear();
    } else if (line.starts_with("0 ")) {
      id.clear();
    }
  }
  ASSERT_EQ(names.size(), 3000u);
  GedcomDatabase* db = Database("gen", generated);
  const std::vector<std::pair<std::string, std::string>> everyLine = LinesOfEverySurnamePage(db);
  ASSERT_EQ(everyLine.size(), 3000u);

  // What each query asks, said plainly for these queries: every word begins a given name or the
  // surname, or the whole query begins the surname.
  const auto matches = [](const std::string& name, const std::vector<std::string>& words) {
    const std::string folded = FoldCase(name, NameTextForm::kUtf8);
    const NameParts parts = SplitName(folded);
    std::string query;
    for (const std::string& word : words) query += (query.empty() ? "" : " ") + word;
    if (std::string_view(parts.surname).starts_with(query)) return true;
    const std::string given = " " + std::string(parts.given.before) + " " +
                              std::string(parts.given.after) + " " +
                              std::string(parts.surname.substr(0, parts.surname.find(' ')));
    for (const std::string& word : words) {
      if (given.find(" " + word) == std::string::npos) return false;
    }
    return true;
  };
  const struct {
    std::string query;
    std::vector<std::string> folded;
  } queries[] = {
      {"John", {"JOHN"}},
      {"maria", {"MARIA"}},
      {"Johan", {"JOHAN"}},
      {"van d", {"VAN", "D"}},
      {"smith john", {"SMITH", "JOHN"}},
      {"m\xC3\xBCller", {"M\xC3\x9CLLER"}},
      {"\xC3\x85", {"\xC3\x85"}},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.query);
    std::vector<std::string> expected;
    for (const auto& [person, line] : everyLine) {
      ASSERT_EQ(names.count(person), 1u) << person;
      if (matches(names[person], q.folded)) expected.push_back(line);
    }
    const std::string page = Search(db, q.query);
    const std::vector<std::string> lines = PersonLinesOf(page);
    EXPECT_GT(expected.size(), 0u);
    const std::size_t shown = std::min(expected.size(), kSearchLinesOnOnePage);
    EXPECT_EQ(lines, std::vector<std::string>(
                         expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(shown)));
    EXPECT_NE(page.find("<p>[total " + std::to_string(expected.size()) + "]</p>"),
              std::string::npos);
    if (expected.size() > kSearchLinesOnOnePage) {
      EXPECT_NE(page.find("<p>[" + std::to_string(expected.size() - kSearchLinesOnOnePage) +
                          " more]</p>"),
                std::string::npos);
    }
  }
}

TEST_F(SearchPageTest, AtMostTwoHundredLinesAndTheNumberOfTheRest) {
  std::string lines = "0 HEAD\n1 CHAR UTF-8\n";
  for (std::size_t i = 0; i < kSearchLinesOnOnePage + 5; ++i) {
    lines += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME Ann /Lee/\n1 BIRT\n2 DATE " +
             std::to_string(1800 + i) + "\n";
  }
  lines += "0 @X1@ INDI\n1 NAME Bob /Lee/\n0 TRLR\n";
  GedcomDatabase* db = Database("many", lines);
  const std::string page = Search(db, "ann lee");
  const std::vector<std::string> people = Listed(page);
  ASSERT_EQ(people.size(), kSearchLinesOnOnePage);
  EXPECT_EQ(people.front(), "I0");
  EXPECT_EQ(people.back(), "I" + std::to_string(kSearchLinesOnOnePage - 1));
  EXPECT_TRUE(page.ends_with("<p>[5 more]</p>\r\n<p>[total 205]</p>\r\n")) << page;
  // Exactly the limit: no line of more.
  EXPECT_EQ(Listed(Search(db, "bob")), People{"X1"});
  EXPECT_EQ(Search(db, "bob").find("more]"), std::string::npos);
}

TEST_F(SearchPageTest, AnIndexCutShortUnderTheSearchEndsTheListWithoutNumbers) {
  GedcomDatabase* db = Database("gen", GeneratedGedcom(3000));
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  const auto search = [&] {
    return Render(
        kCgiPage, [&](const Page& page) { WriteSearchPageFrom(page, *db, index.get(), "a"); }, 0,
        nullptr, db->utf8);
  };
  const std::size_t whole = Listed(search()).size();
  ASSERT_GT(whole, 50u);
  EXPECT_FALSE(AnyDatabaseReadFailed());
  // Cut in place, as a full disk or another program might: the walk ends where the reads fall
  // short, the page says so (the notice of a failed read, which the response adds) and gives no
  // number that would pass for the whole.
  std::filesystem::resize_file(dir_.File("data/gen.NDX"), index->peopleEnd / 3);
  const std::string cut = search();
  EXPECT_TRUE(AnyDatabaseReadFailed());
  EXPECT_LT(Listed(cut).size(), whole);
  EXPECT_EQ(cut.find("[total"), std::string::npos);
  EXPECT_EQ(cut.find("more]"), std::string::npos);
  EXPECT_EQ(cut.find("[no match"), std::string::npos);
}

TEST_F(SearchPageTest, PrivatePeopleAreShownAsTheSurnamePagesShowThem) {
  GedcomDatabase* db = Database("fam",
                                "0 HEAD\n1 CHAR UTF-8\n"
                                "0 @I1@ INDI\n1 NAME Martha /Living/\n1 BIRT\n2 DATE 1958\n"
                                "0 @I2@ INDI\n1 NAME Oliver /Living/\n1 BIRT\n2 DATE 1990\n"
                                "0 @I3@ INDI\n1 NAME Mary /Old/\n1 BIRT\n2 DATE 1850\n"
                                "1 DEAT\n2 DATE 1920\n"
                                "0 @I4@ INDI\n1 NAME Martin /Old/\n1 RESN privacy\n1 BIRT\n"
                                "2 DATE 1851\n1 DEAT\n2 DATE 1921\n"
                                "0 TRLR\n");
  const PrivacyRule shown{.livingRule = true, .years = 100, .currentYear = 2026};
  const PrivacyRule hidden{
      .livingRule = true, .years = 100, .hideNames = true, .currentYear = 2026};
  // The names shown: the living without link and life span, the one with its own line without
  // link; the search lines are the lines of their surname pages.
  const std::string mar = Search(db, "mar", &shown);
  EXPECT_EQ(Listed(mar), (People{"Martha Living", "Martin Old", "I3"}));
  EXPECT_NE(mar.find("\r\nMartha Living&nbsp;&nbsp;<br>\r\n"), std::string::npos) << mar;
  EXPECT_NE(mar.find("\r\nMartin Old&nbsp;&nbsp;1851 - 1921<br>\r\n"), std::string::npos) << mar;
  // Names hidden: a search never tells the given names of the people it keeps back; by the
  // surname they are listed as the surname page lists them.
  EXPECT_EQ(Listed(Search(db, "martha", &hidden)), People{});
  EXPECT_EQ(Listed(Search(db, "mar", &hidden)), People{"I3"});
  EXPECT_EQ(Listed(Search(db, "living", &hidden)), (People{"[private]", "[private]"}));
  EXPECT_EQ(Listed(Search(db, "old", &hidden)), (People{"[private]", "I3"}));
  EXPECT_EQ(Listed(Search(db, "old martin", &hidden)), People{});
  const std::string living = Search(db, "living", &hidden);
  EXPECT_EQ(living.find("Martha"), std::string::npos);
  EXPECT_EQ(living.find("Oliver"), std::string::npos);
  EXPECT_EQ(living.find("19"), std::string::npos);
  // Without a rule only the one with its own line is private.
  EXPECT_EQ(Listed(Search(db, "mar")), (People{"I1", "Martin Old", "I3"}));
}

// The search reads the people it lists from the directory of surnames and the postings of the
// given-name words. The same page follows from the walk over every person that NameSearch
// defines (a person matches, and a person whose name the page hides matches by the surname
// alone): for prefixes, whole words and pairs of words of the names of a generated database, the
// sample family and a real sample, with the names shown and hidden.
TEST_F(SearchPageTest, ThePostingsListWhatTheWalkOverEveryPersonLists) {
  // Names where the two ways of matching meet: a given name that is also the surname, given
  // names with one start, a particle surname and a given name that begins as it does, no surname,
  // living people whose names are hidden.
  GedcomDatabase* edges = Database(
      "edges",
      "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Lee /Lee/\n0 @I2@ INDI\n1 NAME Lee Ann /Leeds/\n"
      "0 @I3@ INDI\n1 NAME Johann John /Smith/\n0 @I4@ INDI\n1 NAME Vanessa /van der Berg/\n"
      "0 @I5@ INDI\n1 NAME Van /Dyke/\n1 BIRT\n2 DATE 1990\n0 @I6@ INDI\n1 NAME Lee\n"
      "0 @I7@ INDI\n1 NAME Berg /Lee/\n1 BIRT\n2 DATE 1995\n0 @I8@ INDI\n1 NAME /Lee/ Jr\n"
      "0 TRLR\n");
  std::vector<GedcomDatabase*> databases = {edges, SampleFamily(),
                                            Database("gen", GeneratedGedcom(3000))};
  if (const std::optional<std::string> samples = testing_support::SamplesDir()) {
    databases.push_back(
        Database("willis", testing_support::ReadFile(*samples + "/willis.ged").value_or("")));
  }
  const PrivacyRule hidden{
      .livingRule = true, .years = 100, .hideNames = true, .currentYear = 2026};
  for (GedcomDatabase* db : databases) {
    SCOPED_TRACE(db->name);
    const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
    ASSERT_NE(index, nullptr);
    // Queries from the names themselves: every 97th person's first given name and surname,
    // whole, as prefixes, and together.
    std::vector<std::string> queries = {"a",       "j",        "van",   "van d", "de la",
                                        "x y",     "lee",      "lee a", "lee j", "joh",
                                        "van der", "berg lee", "jr",    "mar jo"};
    std::uint64_t at = 0;
    ASSERT_TRUE(ForEachPerson(*index, [&](const NamePerson& person) {
      if (at++ % 97 != 0) return true;
      const NameParts parts = SplitName(person.name);
      const std::string given(parts.given.before.substr(0, parts.given.before.find(' ')));
      const std::string surname(parts.surname);
      for (const std::string& query : {given, surname, given.substr(0, 2), surname.substr(0, 3),
                                       given + " " + surname, surname + " " + given.substr(0, 1)}) {
        if (!query.empty() && query != " ") queries.push_back(query);
      }
      return true;
    }));
    for (const PrivacyRule* privacy : {static_cast<const PrivacyRule*>(nullptr), &hidden}) {
      for (const std::string& query : queries) {
        SCOPED_TRACE(query + (privacy != nullptr ? " (names hidden)" : ""));
        NameSearch search(query, index->form);
        if (search.Empty()) continue;
        std::vector<std::string> expected;
        Render(
            kCgiPage,
            [&](const Page& page) {
              std::string scratch;
              ForEachPerson(*index, [&](const NamePerson& person) {
                if (!search.Matches(person.name)) return true;
                if (privacy != nullptr && JudgeNamePerson(page, person).hidesName &&
                    !search.Matches(person.name, /*surnameOnly=*/true)) {
                  return true;
                }
                std::string line;
                {
                  OutputSink out(&line);
                  const Page linePage{.out = out,
                                      .style = page.style,
                                      .language = page.language,
                                      .utf8 = page.utf8,
                                      .privacy = page.privacy};
                  WriteNamePersonLine(linePage, *db, person, &scratch);
                  EXPECT_TRUE(out.Finish());
                }
                expected.push_back(line.substr(0, line.size() - 2));
                return true;
              });
            },
            0, nullptr, db->utf8, privacy);
        const std::string page = Search(db, query, privacy);
        const std::size_t shown = std::min(expected.size(), kSearchLinesOnOnePage);
        EXPECT_EQ(PersonLinesOf(page),
                  std::vector<std::string>(expected.begin(),
                                           expected.begin() + static_cast<std::ptrdiff_t>(shown)));
        EXPECT_NE(page.find("<p>[total " + std::to_string(expected.size()) + "]</p>"),
                  std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace render_testing
