// The words of a name search and the match of a name against them.
#include "names/name_search.h"

#include <algorithm>
#include <cstdint>

#include "foundation/bounded_text.h"
#include "foundation/utf8.h"

namespace {

bool IsWordSeparator(char c) { return c == ' ' || c == '+'; }

// `text` without a UTF-8 character that its end cuts off: a lead byte whose continuation bytes
// are not all there.
std::string_view WithoutCutCharacter(std::string_view text) {
  // The walk back passes at most kMaxUtf8Length - 1 continuation bytes, and the byte before `at`
  // is then judged as the lead. A short text made only of continuation bytes has no lead and comes
  // back unchanged.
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
  // A text ending in E2 82 has one continuation byte; E2 asks for 3 bytes and 3 > 2, so both go.
  // With AC behind them 3 > 3 fails and the character stays.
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
    // A byte that does not decode counts as one character, whatever length the decoder left, so
    // the loop still moves on.
    if (form != NameTextForm::kUtf8 || !DecodeUtf8(word.substr(at), &codePoint, &length)) {
      length = 1;
    }
    at += length;
  }
  return false;
}

}  // namespace

void SplitAtBlanks(std::string_view text, std::vector<std::string_view>* words) {
  std::size_t at = 0;
  while (at < text.size()) {
    // With no blank left find gives npos; held at the size, end + 1 ends the loop instead of
    // wrapping to 0 and starting over.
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
  // Only kept words count towards the limit; one dropped below takes no place.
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
  // Against the surname VAN DER BERG the words VAN, DER, B set bits 0 to 2, giving 7, while BERG
  // alone is held against VAN and gives 0. Each word is tried as the start of a run, so a surname
  // may follow given names in the request.
  for (std::size_t first = 0; first < count && !surnameWords.empty(); ++first) {
    for (std::size_t k = 0; first + k < count && k < surnameWords.size(); ++k) {
      const std::string_view word = words_[first + k];
      if (!surnameWords[k].starts_with(word)) break;
      matched |= std::uint32_t{1} << (first + k);
      // A word that is only part of its surname word ends the run: after VA, DER is not tried
      // against the second word.
      if (word.size() != surnameWords[k].size()) break;
    }
  }
  return matched;
}

bool NameSearch::Matches(std::string_view name, bool surnameOnly) const {
  // With no words AllWords() is 0 and equals the matched bits, so without this return every name
  // would match.
  if (words_.empty()) return false;
  const std::string folded = FoldCase(name, form_);
  std::vector<std::string_view> surnameWords;
  std::vector<std::string_view> givenWords;
  SplitNameWords(folded, &surnameWords, &givenWords);
  const std::uint32_t matched = SurnameMatches(surnameWords);
  if (matched == AllWords()) return true;
  if (surnameOnly) return false;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    // Words the surname covered need no given name. Each of the others must start one, in any
    // order, and one given name may serve several words.
    if ((matched >> i) & 1) continue;
    const std::string_view word = words_[i];
    if (std::none_of(givenWords.begin(), givenWords.end(),
                     [word](std::string_view given) { return given.starts_with(word); })) {
      return false;
    }
  }
  return true;
}
