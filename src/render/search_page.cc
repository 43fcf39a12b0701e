// The search page.
#include "render/search_page.h"

#include <algorithm>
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

// A surname of the index: its row of people and the words of the search its words match.
struct SurnameRow {
  NameSurname row;  // only where its people lie and how many they are
  std::uint32_t matched = 0;
};

// The postings of the given-name words that begin as `word` does, in the order of the surname
// pages, each person once; false when the index is damaged.
bool PostingsOfPrefix(const NameIndex& index, const std::vector<NameGivenWord>& words,
                      std::string_view word, std::vector<NamePosting>* postings) {
  postings->clear();
  auto it = std::lower_bound(words.begin(), words.end(), word,
                             [](const NameGivenWord& entry, std::string_view sought) {
                               return std::string_view(entry.word) < sought;
                             });
  for (; it != words.end() && std::string_view(it->word).starts_with(word); ++it) {
    if (!ReadPostings(index, *it, postings)) return false;
  }
  const auto byOffset = [](const NamePosting& a, const NamePosting& b) {
    return a.entryOffset < b.entryOffset;
  };
  std::sort(postings->begin(), postings->end(), byOffset);
  postings->erase(std::unique(postings->begin(), postings->end(),
                              [](const NamePosting& a, const NamePosting& b) {
                                return a.entryOffset == b.entryOffset;
                              }),
                  postings->end());
  return true;
}

bool HoldsPerson(const std::vector<NamePosting>& postings, std::uint64_t entryOffset) {
  return std::binary_search(
      postings.begin(), postings.end(), NamePosting{.entryOffset = entryOffset},
      [](const NamePosting& a, const NamePosting& b) { return a.entryOffset < b.entryOffset; });
}

// The people of `index` whose names match, the first kSearchLinesOnOnePage written: their
// number, or nullopt when the index was found damaged. A person matches when the words of the
// surname match every word of the search (then also a person whose name the page hides), or
// when they match some and the person's given names the others (NameSearch::Matches): the
// directory of surnames gives the first, the postings of the given-name words the second, so
// that neither reads the people who do not match.
std::optional<std::uint64_t> WriteMatches(const Page& page, const GedcomDatabase& db,
                                          const NameIndex& index, NameSearch& search) {
  const std::uint32_t all = search.AllWords();
  std::vector<SurnameRow> surnames;
  std::vector<std::string_view> surnameWords;
  std::string bracketed;
  for (const NameInitial& initial : index.initials) {
    const bool read = ForEachSurname(index, initial, [&](const NameSurname& surname) {
      surnameWords.clear();
      SplitAtBlanks(surname.key, &surnameWords);
      SurnameRow row;
      row.row.peopleOffset = surname.peopleOffset;
      row.row.peopleBytes = surname.peopleBytes;
      row.row.personCount = surname.personCount;
      row.matched = search.SurnameMatches(surnameWords);
      surnames.push_back(std::move(row));
      return true;
    });
    if (!read) return std::nullopt;
  }
  std::vector<NameGivenWord> givenWords;
  if (!ReadGivenWords(index, &givenWords)) return std::nullopt;
  const std::vector<std::string>& words = search.Words();
  std::vector<std::vector<NamePosting>> postings(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!PostingsOfPrefix(index, givenWords, words[i], &postings[i])) return std::nullopt;
  }

  // The people matched by their given names, in the order of the surname pages.
  const bool namesMayBeHidden = page.privacy != nullptr && page.privacy->hideNames;
  std::vector<std::uint64_t> people;
  std::vector<std::uint64_t> candidates;
  for (const std::vector<NamePosting>& list : postings) {
    for (const NamePosting& posting : list) candidates.push_back(posting.entryOffset);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (const std::uint64_t offset : candidates) {
    const auto row = std::upper_bound(
        surnames.begin(), surnames.end(), offset,
        [](std::uint64_t at, const SurnameRow& surname) { return at < surname.row.peopleOffset; });
    if (row == surnames.begin()) return std::nullopt;
    const SurnameRow& surname = *(row - 1);
    if (offset >= surname.row.peopleOffset + surname.row.peopleBytes) return std::nullopt;
    // Counted with the people of a surname that matches every word.
    if (surname.matched == all) continue;
    bool matches = true;
    const NamePosting* facts = nullptr;
    for (std::size_t i = 0; i < words.size() && matches; ++i) {
      if ((surname.matched >> i) & 1) continue;
      matches = HoldsPerson(postings[i], offset);
      if (matches && facts == nullptr) {
        facts = &*std::lower_bound(postings[i].begin(), postings[i].end(),
                                   NamePosting{.entryOffset = offset},
                                   [](const NamePosting& a, const NamePosting& b) {
                                     return a.entryOffset < b.entryOffset;
                                   });
      }
    }
    if (!matches || facts == nullptr) continue;
    if (namesMayBeHidden) {
      NamePerson person;
      person.resnPrivacy = facts->resnPrivacy;
      person.hasDeathLine = facts->hasDeathLine;
      person.earliestEventYear = facts->earliestEventYear;
      // A hidden name is matched by its surname alone.
      if (JudgeNamePerson(page, person).hidesName) continue;
    }
    people.push_back(offset);
  }

  // Both kinds in the order of the surname pages, the first kSearchLinesOnOnePage written.
  std::uint64_t count = people.size();
  std::uint64_t written = 0;
  std::string scratch;
  const auto writeLine = [&](const NamePerson& person) {
    if (written >= kSearchLinesOnOnePage) return false;
    WriteNamePersonLine(page, db, person, &scratch);
    ++written;
    return true;
  };
  std::size_t next = 0;
  for (const SurnameRow& surname : surnames) {
    if (surname.matched != all) continue;
    count += surname.row.personCount;
    for (; next < people.size() && people[next] < surname.row.peopleOffset; ++next) {
      if (written < kSearchLinesOnOnePage && !ReadPersonAt(index, people[next], writeLine)) {
        return std::nullopt;
      }
    }
    if (written < kSearchLinesOnOnePage && !ReadSurnamePeople(index, surname.row, writeLine) &&
        written < kSearchLinesOnOnePage) {
      return std::nullopt;
    }
  }
  for (; next < people.size() && written < kSearchLinesOnOnePage; ++next) {
    if (!ReadPersonAt(index, people[next], writeLine)) return std::nullopt;
  }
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
