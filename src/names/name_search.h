// The words of a search over all names and the match of one person's name against them.
//
// A request asks for the people whose names match every one of its words. A word matches when it
// is the start of one of the person's given names or the start of the surname. A surname of
// several words ("van der Berg") is also matched by words that spell its start in order, each
// whole but the last ("van der", "van der B"); "Berg" alone is not the start of it. Words and
// names are compared as the name index keys surnames: letter case folded by FoldCase in the
// index's text form, then byte by byte (names/name_keys.h). The names are taken apart by
// SplitName and split at blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names/name_keys.h"

// A request's words beyond this many are left out: a name has few words, and every word costs
// its comparisons for each person of the database.
inline constexpr std::size_t kSearchWordLimit = 16;
static_assert(kSearchWordLimit < 32, "the matched words are bits of a 32-bit number");

// The text of a request is read up to this many bytes (a request itself holds fewer).
inline constexpr std::size_t kSearchTextCapacity = 512;

// `text` as a search reads it: cut to kSearchTextCapacity bytes and, in UTF-8, without a
// character cut off at its end (a request cut short).
[[nodiscard]] std::string_view SearchText(std::string_view text, NameTextForm form);

// Appends the words of `text`, split at blanks, to `*words` (views into `text`).
void SplitAtBlanks(std::string_view text, std::vector<std::string_view>* words);

// The words of a folded name (FoldCase of a NAME value) as the search compares them: the words of
// its surname, and those of its given names (before and behind the surname), split at blanks.
// The views point into `foldedName`.
void SplitNameWords(std::string_view foldedName, std::vector<std::string_view>* surnameWords,
                    std::vector<std::string_view>* givenWords);

class NameSearch {
 public:
  // The words of `text`: split at blanks and at "+" (which a form writes for a blank), each folded
  // with FoldCase in `form`, of SearchText(text). A word without a letter or a digit (as the
  // initials of the index tell letters) is left out, and so is every word beyond kSearchWordLimit.
  NameSearch(std::string_view text, NameTextForm form);

  // No word left: the request asks for nothing to search for.
  [[nodiscard]] bool Empty() const { return words_.empty(); }
  [[nodiscard]] const std::vector<std::string>& Words() const { return words_; }

  // True when every word matches `name` (a NAME value as written); with `surnameOnly` the given
  // names are left out of the match (a person whose name the page hides). Always false when
  // there is no word. This defines the match; the search page finds the same people through the
  // surnames and the postings of the name index.
  [[nodiscard]] bool Matches(std::string_view name, bool surnameOnly = false) const;

  // The words (bit i for word i) that the words of a surname match: each word that is the start
  // of the surname, and each run of words that spells its start (as Matches takes them).
  [[nodiscard]] std::uint32_t SurnameMatches(
      const std::vector<std::string_view>& surnameWords) const;

  // The bits of all words.
  [[nodiscard]] std::uint32_t AllWords() const { return (std::uint32_t{1} << words_.size()) - 1; }

 private:
  NameTextForm form_;
  std::vector<std::string> words_;
};
