// The search page.
#include "render/search_page.h"

#include <cstdint>
#include <optional>

#include "foundation/html.h"
#include "names/name_search.h"
#include "render/surname_pages.h"
#include "render/view_form.h"

namespace {

// Texts of language keys on this page are looked up into texts of this size.
constexpr std::size_t kSearchPageTextCapacity = 512;

std::string TextWithHtml(const Page& page, std::string_view key, std::string_view html) {
  return GetTextWithHtml(page, key, html, kSearchPageTextCapacity);
}

void WriteParagraph(const Page& page, std::string_view html) {
  page.out.Write("<p>");
  page.out.Write(html);
  page.out.WriteLine("</p>");
}

// The words as the visitor typed them, as far as the search reads them (names/name_search.h): a
// form sends a blank as "+", which the request keeps.
std::string TypedWords(const GedcomDatabase& db, std::string_view words) {
  std::string typed(SearchText(words, NameTextFormOf(db)));
  for (char& c : typed) {
    if (c == '+') c = ' ';
  }
  return typed;
}

// The people of `index` whose names match, the first kSearchLinesOnOnePage written: their
// number, or nullopt when the walk found the index damaged.
std::optional<std::uint64_t> WriteMatches(const Page& page, const GedcomDatabase& db,
                                          const NameIndex& index, NameSearch& search) {
  const bool namesMayBeHidden = page.privacy != nullptr && page.privacy->hideNames;
  std::uint64_t count = 0;
  std::string scratch;
  const bool whole = ForEachPerson(index, [&](const NamePerson& person) {
    if (!search.Matches(person.name)) return true;
    if (namesMayBeHidden && JudgeNamePerson(page, person).hidesName &&
        !search.Matches(person.name, /*surnameOnly=*/true)) {
      return true;
    }
    if (count < kSearchLinesOnOnePage) WriteNamePersonLine(page, db, person, &scratch);
    ++count;
    return true;
  });
  if (!whole) return std::nullopt;
  return count;
}

}  // namespace

bool IsNameSearch(const GedcomDatabase& db, std::string_view words) {
  return !NameSearch(words, NameTextFormOf(db)).Empty();
}

std::string SearchPageTitle(const Page& page, const GedcomDatabase& db, std::string_view words) {
  if (!IsNameSearch(db, words)) return SurnamePageTitle(page, /*surnamePage=*/false, {});
  return TextWithHtml(page, "Tolvar.ListingSearch", HtmlText(TypedWords(db, words)));
}

void WriteSearchPageFrom(const Page& page, const GedcomDatabase& db, const NameIndex* index,
                         std::string_view words) {
  NameSearch search(words, index != nullptr ? index->form : NameTextFormOf(db));
  if (index == nullptr || search.Empty()) {
    WriteSurnameIndexFrom(page, db, index, {});
    return;
  }
  OutputSink& out = page.out;
  const std::string typed = TypedWords(db, words);
  WriteSearchForm(page, db, typed);
  out.Write("<p>");
  WriteViewLinkStart(page, db, "S");
  out.Write("\">");
  out.Write(GetText(page.language, "Surname.BackToIndex", kSearchPageTextCapacity));
  out.WriteLine("</a></p>");
  const std::string shownWords = HtmlText(typed);
  out.Write("<h2>");
  out.Write(TextWithHtml(page, "Search.Heading", shownWords));
  out.WriteLine("</h2>");
  const std::optional<std::uint64_t> count = WriteMatches(page, db, *index, search);
  // A walk that a damaged index ended counted only some of the people: no numbers then.
  if (!count) return;
  if (*count == 0) WriteParagraph(page, TextWithHtml(page, "Search.None", shownWords));
  if (*count > kSearchLinesOnOnePage) {
    WriteParagraph(page, GetTextNumber(page.language, "Search.More",
                                       static_cast<std::uint32_t>(*count - kSearchLinesOnOnePage),
                                       kSearchPageTextCapacity));
  }
  WriteParagraph(page, GetTextNumber(page.language, "Person.Total",
                                     static_cast<std::uint32_t>(*count), kSearchPageTextCapacity));
}
