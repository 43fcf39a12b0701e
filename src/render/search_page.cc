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

// A surname of the index: where its row of people lies, and the words of the search that the
// words of the surname match.
struct SurnameRow {
  NameSurname row;  // its people only: offset, bytes and count
  std::uint32_t matched = 0;
};

// Every surname of the index in `*rows`, in the order of the directory (the order of their rows
// in the file); false when the index is damaged.
bool ReadSurnameRows(const NameIndex& index, const NameSearch& search,
                     std::vector<SurnameRow>* rows) {
  std::vector<std::string_view> words;
  for (const NameInitial& initial : index.initials) {
    const bool read = ForEachSurname(index, initial, [&](const NameSurname& surname) {
      words.clear();
      SplitAtBlanks(surname.key, &words);
      SurnameRow row;
      row.row.peopleOffset = surname.peopleOffset;
      row.row.peopleBytes = surname.peopleBytes;
      row.row.personCount = surname.personCount;
      row.matched = search.SurnameMatches(words);
      rows->push_back(std::move(row));
      return true;
    });
    if (!read) return false;
  }
  return true;
}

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

// The posting of the person whose entry lies at `entryOffset`, or null when `postings` (in the
// order of entry offsets) do not hold the person.
const NamePosting* FindPosting(const std::vector<NamePosting>& postings,
                               std::uint64_t entryOffset) {
  const auto it = std::lower_bound(postings.begin(), postings.end(), entryOffset,
                                   [](const NamePosting& posting, std::uint64_t offset) {
                                     return posting.entryOffset < offset;
                                   });
  return it != postings.end() && it->entryOffset == entryOffset ? &*it : nullptr;
}

// The entry offsets, in order, of the people whose given names match the words of the search
// that the words of their surname do not, when the surname does not match them all; false when
// the index is damaged. A person whose name the page hides is matched by the surname alone.
bool MatchGivenNames(const Page& page, const NameIndex& index, const NameSearch& search,
                     const std::vector<SurnameRow>& surnames, std::vector<std::uint64_t>* people) {
  std::vector<NameGivenWord> givenWords;
  if (!ReadGivenWords(index, &givenWords)) return false;
  const std::vector<std::string>& words = search.Words();
  std::vector<std::vector<NamePosting>> postings(words.size());
  std::vector<std::uint64_t> candidates;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!PostingsOfPrefix(index, givenWords, words[i], &postings[i])) return false;
    for (const NamePosting& posting : postings[i]) candidates.push_back(posting.entryOffset);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  const bool namesMayBeHidden = page.privacy != nullptr && page.privacy->hideNames;
  for (const std::uint64_t offset : candidates) {
    const auto row = std::upper_bound(
        surnames.begin(), surnames.end(), offset,
        [](std::uint64_t at, const SurnameRow& surname) { return at < surname.row.peopleOffset; });
    if (row == surnames.begin()) return false;
    const SurnameRow& surname = *(row - 1);
    if (offset >= surname.row.peopleOffset + surname.row.peopleBytes) return false;
    // A surname that matches every word lists all its people itself.
    if (surname.matched == search.AllWords()) continue;
    const NamePosting* facts = nullptr;
    bool matches = true;
    for (std::size_t i = 0; i < words.size() && matches; ++i) {
      if ((surname.matched >> i) & 1) continue;
      facts = FindPosting(postings[i], offset);
      matches = facts != nullptr;
    }
    if (!matches) continue;
    if (namesMayBeHidden) {
      NamePerson person;
      person.resnPrivacy = facts->resnPrivacy;
      person.hasDeathLine = facts->hasDeathLine;
      person.earliestEventYear = facts->earliestEventYear;
      if (JudgeNamePerson(page, person).hidesName) continue;
    }
    people->push_back(offset);
  }
  return true;
}

// The people of `index` whose names match, the first kSearchLinesOnOnePage written: their
// number, or nullopt when the index was found damaged. A person matches when the words of the
// surname match every word of the search, or match some and the person's given names the others
// (NameSearch::Matches): the directory of surnames gives the first, the postings of the
// given-name words the second, so that neither reads the people who do not match.
std::optional<std::uint64_t> WriteMatches(const Page& page, const GedcomDatabase& db,
                                          const NameIndex& index, const NameSearch& search) {
  std::vector<SurnameRow> surnames;
  std::vector<std::uint64_t> people;
  if (!ReadSurnameRows(index, search, &surnames) ||
      !MatchGivenNames(page, index, search, surnames, &people)) {
    return std::nullopt;
  }
  // Both kinds in the order of the surname pages.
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
  const auto writePeopleBefore = [&](std::uint64_t end) {
    for (; next < people.size() && people[next] < end; ++next) {
      if (written < kSearchLinesOnOnePage && !ReadPersonAt(index, people[next], writeLine)) {
        return false;
      }
    }
    return true;
  };
  for (const SurnameRow& surname : surnames) {
    if (surname.matched != search.AllWords()) continue;
    count += surname.row.personCount;
    if (!writePeopleBefore(surname.row.peopleOffset)) return std::nullopt;
    // A walk that the limit of lines ends is no failure.
    if (written < kSearchLinesOnOnePage && !ReadSurnamePeople(index, surname.row, writeLine) &&
        written < kSearchLinesOnOnePage) {
      return std::nullopt;
    }
  }
  if (!writePeopleBefore(index.peopleEnd)) return std::nullopt;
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
