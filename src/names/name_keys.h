// The keys of the name index: how a person's NAME value is split into surname and given names,
// how surnames that differ only in letter case become one key, which initial a surname is listed
// under, the birth year people are sorted by, and the sort key of a person that gives the order
// of the surname pages.
//
// The surname is taken as the sorter takes it (the text between the first and the last "/"), and
// keys compare byte by byte as the sorter compares names; unlike the sorter, letter case is folded
// beyond ASCII too (Latin, Greek and Cyrillic letters in UTF-8, Latin-1 letters in 8-bit text),
// and the initial of a letter with a diacritic is its base letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// How the bytes of a database's text are read for letter case and initials.
enum class NameTextForm : std::uint8_t {
  kUtf8,         // UTF-8 (UTF-16 and UTF-32 files, ANSEL, a header declaring UTF-8)
  kLatin1,       // ISO-8859-1 or windows-1252
  kCodePage850,  // the default of a header without a character set; also any other 8-bit set
};

// The kind of initial a surname is listed under; the order of the index page.
enum class InitialClass : std::uint8_t {
  kLetter = 0,     // a letter: A to Z for Latin letters, else the letter itself
  kOther = 1,      // a digit, a sign or anything that is not a letter
  kNoSurname = 2,  // people whose name has no surname
};

// The two texts of the given names: the one before the first "/" and the one behind the last
// (empty without a second "/"), each without blanks at either end.
struct GivenNameParts {
  std::string_view before;
  std::string_view after;
};
// The surname of a NAME value and its given names. The surname is the text between the first "/"
// and the last "/" (to the end of the value when there is only one "/"), without blanks at either
// end; empty when the value has no "/" or nothing between the signs. "John /Smith/ Jr." gives
// "Smith", "/de la Cruz/" gives "de la Cruz", "A /B/ /C/" gives "B/ /C" (as the sorter takes it).
struct NameParts {
  std::string_view surname;
  GivenNameParts given;
};
[[nodiscard]] NameParts SplitName(std::string_view name);
[[nodiscard]] std::string_view SurnameOfName(std::string_view name);
// The given names joined by one blank: "John Paul /Smith/ Jr." gives "John Paul Jr.". A value
// without "/" is all given names.
[[nodiscard]] std::string GivenNamesOfName(std::string_view name);

// `text` with letters in upper case: a to z, and in UTF-8 the Latin-1, Latin Extended-A, Greek and
// Cyrillic letters that have a capital; in kLatin1 the letters E0 to FE (not F7). Other bytes, and
// bytes that are not valid UTF-8, stay as they are. Surnames with equal folded text are one
// surname. Folding never makes a text longer.
[[nodiscard]] std::string FoldCase(std::string_view text, NameTextForm form);
// FoldCase writing to `out` (a text longer than `out` is cut to it); gives the folded length.
[[nodiscard]] std::size_t FoldCaseInto(std::string_view text, NameTextForm form,
                                       std::span<char> out);

// The initial a folded surname key is listed under: its class, and for letters the text of the
// initial (an ASCII capital for Latin letters, a letter with a diacritic giving its base letter;
// else the letter's own bytes). Empty text for kOther and kNoSurname (an empty key).
struct SurnameInitial {
  InitialClass initialClass = InitialClass::kNoSurname;
  std::string text;
};
[[nodiscard]] SurnameInitial InitialOf(std::string_view foldedKey, NameTextForm form);

// The year of a DATE value as the life span shows it: its last word when that is made of the
// digits 0 to 9 only ("12 MAR 1850" gives 1850, "BET 1850 AND 1860" gives 1860), else 0. Years
// beyond 9999999 are held at that value.
[[nodiscard]] std::uint32_t LifespanYear(std::string_view date);

// The key of a surname's place in the index, which begins the sort key of each of its people:
// the initial's class (one byte), the initial's text, a 0 byte, the folded surname. Keys of
// surnames compare as the surnames' places: initials (letters as bytes), then "other", then no
// surname; within an initial the folded surnames byte by byte, a key that is the start of another
// first.
[[nodiscard]] std::string SurnameKey(std::string_view surname, NameTextForm form);

// The sort key of a person, written to `*key`: SurnameKey of the name's surname, then 0, the
// folded given names (joined as GivenNamesOfName joins them), 0, the birth year (LifespanYear of
// `birthDate`, four bytes big-endian, unknown years last) and the folded identifier. Gives the
// length of the surname's key at its start.
std::size_t PersonSortKey(std::string_view name, std::string_view birthDate, std::string_view id,
                          NameTextForm form, std::string* key);
