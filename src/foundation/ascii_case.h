// Letter case of ASCII text: GEDCOM tags, identifiers, sort names and file names are compared
// with only the letters a to z folded, whatever the locale, and every such fold goes through here.
#pragma once

#include <string>
#include <string_view>

// `c` with a to z made A to Z; every other byte unchanged.
[[nodiscard]] constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `c` with A to Z made a to z; every other byte unchanged.
[[nodiscard]] constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds the letters a to z of `text` to upper case in place.
inline void UpperCaseAscii(std::string& text) {
  for (char& c : text) c = AsciiUpper(c);
}

// Folds the letters A to Z of `text` to lower case in place.
inline void LowerCaseAscii(std::string& text) {
  for (char& c : text) c = AsciiLower(c);
}

// True when `a` and `b` are equal with the letters a to z folded.
[[nodiscard]] constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}
