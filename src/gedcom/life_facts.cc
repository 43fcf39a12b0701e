#include "gedcom/life_facts.h"

#include <array>
#include <cstdint>

#include "foundation/ascii_case.h"
#include "gedcom/gedcom_lines.h"

namespace {

// The bytes of a date by what they are to its words: 0 between words, 1 a letter, 2 a digit.
constexpr std::array<std::uint8_t, 256> kDateByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (int c = 'A'; c <= 'Z'; ++c) kinds[static_cast<std::size_t>(c)] = 1;
  for (int c = 'a'; c <= 'z'; ++c) kinds[static_cast<std::size_t>(c)] = 1;
  for (int c = '0'; c <= '9'; ++c) kinds[static_cast<std::size_t>(c)] = 2;
  return kinds;
}();

}  // namespace

// The words of a date are its runs of ASCII letters and digits; a year is a word of three or four
// digits.
int EarliestYearOfDate(std::string_view date) {
  const auto kind = [](char c) { return kDateByteKinds[static_cast<unsigned char>(c)]; };
  int earliest = 0;
  std::size_t at = 0;
  while (at < date.size()) {
    if (kind(date[at]) == 0) {
      ++at;
      continue;
    }
    const std::size_t word = at;
    bool digitsOnly = true;
    int value = 0;  // meaningful only for a word of at most four digits
    for (; at < date.size() && kind(date[at]) != 0; ++at) {
      digitsOnly = digitsOnly && kind(date[at]) == 2;
      if (at - word < 4) value = value * 10 + (date[at] - '0');
    }
    const std::size_t digits = at - word;
    if (digitsOnly && digits >= 3 && digits <= 4 && (earliest == 0 || value < earliest)) {
      earliest = value;
    }
  }
  return earliest;
}

bool IsResnPrivacyLine(std::string_view text) { return StartsWithTag(text, "RESN PRIVACY"); }

void LifeFactsReader::LevelOne(std::string_view text) {
  belowChangeStamp_ = false;
  if (text.empty()) return;
  // The first letter rules out most lines before a tag is matched.
  switch (AsciiUpper(text.front())) {
    case 'D':
      if (StartsWithTag(text, "DEAT")) facts_.hasDeathLine = true;
      break;
    case 'B':
      if (StartsWithTag(text, "BURI")) facts_.hasDeathLine = true;
      break;
    case 'C':
      if (StartsWithTag(text, "CREM")) facts_.hasDeathLine = true;
      belowChangeStamp_ = StartsWithTag(text, "CHAN");
      break;
    default:
      break;
  }
}

void LifeFactsReader::LevelTwo(std::string_view text) {
  if (belowChangeStamp_ || text.empty() || AsciiUpper(text.front()) != 'D' ||
      !StartsWithTag(text, "DATE")) {
    return;
  }
  const int year = EarliestYearOfDate(text.substr(4));
  if (year != 0 && (facts_.earliestEventYear == 0 || year < facts_.earliestEventYear)) {
    facts_.earliestEventYear = year;
  }
}
