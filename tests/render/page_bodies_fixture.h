// The renderer fixture with the texts of the page bodies (buttons, list headings, totals), and
// helpers that read what the lists wrote.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gedcom/request_context.h"
#include "render_fixture.h"

namespace render_testing {

inline constexpr std::string_view kPageBodyTexts =
    "Person.Descendants [descendants]\nPerson.Ancestors [ancestors]\n"
    "Person.Everyone [everyone]\nPerson.ReallyEveryone [really everyone]\n"
    "Person.NamesOnly [names only]\nPerson.Complete [complete]\n"
    "Person.DirectDescendants [direct descendants]\nPerson.AncestorsDirect [direct ancestors]\n"
    "Person.AllPeople [all people]\nPerson.AllDatabases [all databases]\n"
    "Person.Total [total %1]\nTolvar.DatabaseName [database]\nTolvar.ListCut [cut at %1]\n"
    "Search.Button [find]\n";

class PageBodyTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    CloseLanguage(&language_);
    testing_support::WriteFile(dir_.File("Tolvar.PB.lng"),
                               std::string(kLanguageFile) + std::string(kPageBodyTexts));
    language_ = OpenLanguage("Tolvar", "PB");
    ASSERT_NE(language_, nullptr);
  }

  // Opens the language `code` of the texts of the page bodies and `moreTexts` (lines of a
  // language file) in place of the one the fixture opened.
  void UseTexts(std::string_view code, std::string_view moreTexts) {
    CloseLanguage(&language_);
    testing_support::WriteFile(dir_.File("Tolvar." + std::string(code) + ".lng"),
                               std::string(kLanguageFile) + std::string(kPageBodyTexts) +
                                   std::string(moreTexts));
    language_ = OpenLanguage("Tolvar", code);
    ASSERT_NE(language_, nullptr);
  }

  // The request context of person `id` of the open database `name`.
  std::unique_ptr<RequestContext> Context(const std::string& name, const std::string& id) {
    std::unique_ptr<RequestContext> context;
    EXPECT_TRUE(OpenRequestContext(name, id, &context));
    return context;
  }
};

// The lines of `html` that hold a person, in order: those that end in "<br>" and are no surname
// link.
inline std::vector<std::string> PersonLinesOf(const std::string& html) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t end = html.find("\r\n", at);
    const std::string line = html.substr(at, end - at);
    at = end == std::string::npos ? html.size() : end + 2;
    if (line.ends_with("<br>") && line.find("&V=S") == std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The entries of a names-only list, in order, as "label id" ("label -" for an entry written
// without a link).
inline std::vector<std::string> ListedEntries(const std::string& html) {
  constexpr std::string_view kStart = "<br>&nbsp;";
  constexpr std::string_view kNbsp = "&nbsp;";
  constexpr std::string_view kLabelEnd = "&nbsp;&nbsp;&nbsp;\r\n";
  constexpr std::string_view kLink = "<a href=\"tolvar.cmd?D=";
  std::vector<std::string> entries;
  for (std::size_t at = html.find(kStart); at != std::string::npos;
       at = html.find(kStart, at + 1)) {
    std::size_t label = at + 4;
    while (html.compare(label, kNbsp.size(), kNbsp) == 0) label += kNbsp.size();
    const std::size_t labelEnd = html.find(kLabelEnd, label);
    if (labelEnd == std::string::npos) break;
    std::string entry = html.substr(label, labelEnd - label) + " ";
    const std::size_t after = labelEnd + kLabelEnd.size();
    if (html.compare(after, kLink.size(), kLink) == 0) {
      const std::size_t id = html.find("&P=", after) + 3;
      entry += html.substr(id, html.find_first_of("&\"", id) - id);
    } else {
      entry += "-";
    }
    entries.push_back(entry);
  }
  return entries;
}

// `text` with every LF turned into CR LF (expected pages are written with LF).
inline std::string Crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace render_testing
