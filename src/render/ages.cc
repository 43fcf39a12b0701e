/*
 * Turns an age value into page HTML. The trimmed value is first compared whole with the fixed
 * words; then a leading comparison sign is taken off and the rest is parsed as pairs of number and
 * unit letter. Parsing is all or nothing: one part that does not fit sends the whole remainder out
 * as escaped text, still inside the phrase of its sign.
 */
#include "render/ages.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "foundation/ascii_case.h"
#include "foundation/html.h"

namespace {

struct AgeUnit {
  char letter;
  std::string_view singularKey;
  std::string_view pluralKey;
};

// The order of the entries is the order in which parts may appear, because DurationWords searches
// forward from the unit after the last one found.
constexpr std::array<AgeUnit, 4> kUnits = {{
    {'y', "Age.year", "Age.years"},
    {'m', "Age.month", "Age.months"},
    {'w', "Age.week", "Age.weeks"},
    {'d', "Age.day", "Age.days"},
}};

constexpr std::array<std::string_view, 3> kAgeWords = {"CHILD", "INFANT", "STILLBORN"};

std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The words of the parts "Ny Nm Nw Nd" (each at most once, in this order); nullopt when `parts`
// is anything else.
std::optional<std::string> DurationWords(LanguageHandle language, std::string_view parts) {
  std::string words;
  std::size_t nextUnit = 0;
  while (!parts.empty()) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(parts.data(), parts.data() + parts.size(), number);
    // Fails without leading digits and for numbers beyond 32 bits. The test for the end must
    // precede the read of `*end`; it also turns away a bare number such as "25".
    if (error != std::errc() || end == parts.data() + parts.size()) return std::nullopt;
    const char letter = AsciiLower(*end);
    std::size_t unit = nextUnit;
    while (unit < kUnits.size() && kUnits[unit].letter != letter) ++unit;
    if (unit == kUnits.size()) return std::nullopt;
    // In "3m 25y" the month sets this to 2, so the search for "y" starts at weeks, finds nothing
    // and rejects the value.
    nextUnit = unit + 1;
    if (!words.empty()) words.push_back(' ');
    words += GetTextNumber(language,
                           number == 1 ? kUnits[unit].singularKey : kUnits[unit].pluralKey, number);
    parts.remove_prefix(static_cast<std::size_t>(end - parts.data()) + 1);
    if (!parts.empty() && parts.front() != ' ') return std::nullopt;
    parts = TrimmedBlanks(parts);
  }
  if (words.empty()) return std::nullopt;
  return words;
}

}  // namespace

std::string AgePhraseHtml(LanguageHandle language, std::string_view age) {
  age = TrimmedBlanks(age);
  if (age.empty()) return {};
  for (const std::string_view word : kAgeWords) {
    if (EqualIgnoringAsciiCase(age, word)) return GetText(language, "Age." + std::string(word));
  }
  std::string_view relation;
  if (age.front() == '<' || age.front() == '>') {
    relation = age.front() == '<' ? "Age.less" : "Age.more";
    age = TrimmedBlanks(age.substr(1));
  }
  const std::optional<std::string> words = DurationWords(language, age);
  if (!words) {
    std::string html;
    AppendHtmlText(&html, age);
    if (!relation.empty()) return GetTextA(language, relation, html);
    return html;
  }
  if (!relation.empty()) return GetTextA(language, relation, *words);
  return *words;
}
