// The words of a name search and the match of a name against them.
#include "names/name_search.h"

#include <algorithm>
#include <cstdint>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "foundation/utf8.h"

namespace {

bool IsWordSeparator(char c) { return c == ' ' || c == '+'; }

// `text` without a UTF-8 character that its end cuts off: a lead byte whose continuation bytes
// are not all there.
std::string_view WithoutCutCharacter(std::string_view text) {
  std::size_t at = text.size();
  std::size_t continuations = 0;
  while (at > 0 && continuations < kMaxUtf8Length - 1 &&
         (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) {
    --at;
    ++continuations;
  }
  if (at == 0) return text;
  const auto lead = static_cast<unsigned char>(text[at - 1]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > continuations + 1 ? text.substr(0, at - 1) : text;
}

// True when the folded word holds a digit or a letter (a character the index lists surnames
// under as an initial of its own).
bool HasLetterOrDigit(std::string_view word, NameTextForm form) {
  std::size_t at = 0;
  while (at < word.size()) {
    const auto c = static_cast<unsigned char>(word[at]);
    if (c >= '0' && c <= '9') return true;
    if (InitialOf(word.substr(at), form).initialClass == InitialClass::kLetter) return true;
    std::uint32_t codePoint = 0;
    std::size_t length = 1;
    if (form != NameTextForm::kUtf8 || !DecodeUtf8(word.substr(at), &codePoint, &length)) {
      length = 1;
    }
    at += length;
  }
  return false;
}

// False when no word of `name` (at its start, behind a blank or a "/") begins as the folded
// `word` does, whose first character is ASCII: with that character, and the next one when it is
// ASCII too, in either case. True when one may: a byte that differs from the word's only in the
// bit of letter case counts as the same, for one comparison a byte.
bool MayBeginAWord(std::string_view name, std::string_view word) {
  const char first = static_cast<char>(word[0] | 0x20);
  const bool withSecond = word.size() > 1 && static_cast<unsigned char>(word[1]) < 0x80;
  const char second = withSecond ? static_cast<char>(word[1] | 0x20) : '\0';
  char previous = ' ';
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (static_cast<char>(name[i] | 0x20) == first && (previous == ' ' || previous == '/') &&
        (!withSecond || (i + 1 < name.size() && static_cast<char>(name[i + 1] | 0x20) == second))) {
      return true;
    }
    previous = name[i];
  }
  return false;
}

}  // namespace

void SplitAtBlanks(std::string_view text, std::vector<std::string_view>* words) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words->push_back(text.substr(at, end - at));
    at = end + 1;
  }
}

std::string_view SearchText(std::string_view text, NameTextForm form) {
  text = CutToCapacity(text, kSearchTextCapacity);
  return form == NameTextForm::kUtf8 ? WithoutCutCharacter(text) : text;
}

NameSearch::NameSearch(std::string_view text, NameTextForm form) : form_(form) {
  text = SearchText(text, form);
  std::size_t at = 0;
  while (at < text.size() && words_.size() < kSearchWordLimit) {
    std::size_t end = at;
    while (end < text.size() && !IsWordSeparator(text[end])) ++end;
    if (end > at) {
      std::string word = FoldCase(text.substr(at, end - at), form);
      if (HasLetterOrDigit(word, form)) words_.push_back(std::move(word));
    }
    at = end + 1;
  }
}

void SplitNameWords(std::string_view foldedName, std::vector<std::string_view>* surnameWords,
                    std::vector<std::string_view>* givenWords) {
  const NameParts parts = SplitName(foldedName);
  surnameWords->clear();
  SplitAtBlanks(parts.surname, surnameWords);
  givenWords->clear();
  SplitAtBlanks(parts.given.before, givenWords);
  SplitAtBlanks(parts.given.after, givenWords);
}

std::uint32_t NameSearch::SurnameMatches(const std::vector<std::string_view>& surnameWords) const {
  // Runs of words that spell the start of the surname: each word whole but the last of a run.
  std::uint32_t matched = 0;
  const std::size_t count = words_.size();
  for (std::size_t first = 0; first < count && !surnameWords.empty(); ++first) {
    for (std::size_t k = 0; first + k < count && k < surnameWords.size(); ++k) {
      const std::string_view word = words_[first + k];
      if (!surnameWords[k].starts_with(word)) break;
      matched |= std::uint32_t{1} << (first + k);
      if (word.size() != surnameWords[k].size()) break;
    }
  }
  return matched;
}

bool NameSearch::Matches(std::string_view name, bool surnameOnly) {
  if (words_.empty()) return false;
  // Most names have no word that begins as a word of the search does, which the first byte of
  // each word tells before any folding: folding keeps ASCII characters ASCII and every other
  // character beyond ASCII, so a word that begins with an ASCII character needs a word of the
  // name that begins with that character in either case.
  for (const std::string& word : words_) {
    if (static_cast<unsigned char>(word.front()) < 0x80 && !MayBeginAWord(name, word)) {
      return false;
    }
  }
  folded_.resize(name.size());
  folded_.resize(FoldCaseInto(name, form_, folded_));
  SplitNameWords(folded_, &surnameWords_, &givenWords_);
  const std::uint32_t matched = SurnameMatches(surnameWords_);
  const std::uint32_t all = AllWords();
  if (matched == all) return true;
  if (surnameOnly) return false;

  const std::vector<std::string_view>& givenWords = givenWords_;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    if ((matched >> i) & 1) continue;
    bool found = false;
    for (const std::string_view given : givenWords) {
      if (given.starts_with(words_[i])) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}
