// The keys of the name index: how a person's NAME value is split into surname and given names,
// how surnames that differ only in letter case become one key, which initial a surname is listed
// under, and the years the surname pages sort and decide by.
//
// The surname is taken as the sorter takes it (the text between the first and the last "/"), and
// keys compare byte by byte as the sorter compares names; unlike the sorter, letter case is folded
// beyond ASCII too (Latin, Greek and Cyrillic letters in UTF-8, Latin-1 letters in 8-bit text),
// and the initial of a letter with a diacritic is its base letter.
#pragma once

#include <array>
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

// The surname of a NAME value: the text between the first "/" and the last "/" (to the end of
// the value when there is only one "/"), without blanks at either end. Empty when the value has
// no "/" or nothing between the signs. "John /Smith/ Jr." gives "Smith", "/de la Cruz/" gives
// "de la Cruz", "A /B/ /C/" gives "B/ /C" (as the sorter takes it).
[[nodiscard]] std::string_view SurnameOfName(std::string_view name);

// The given names of a NAME value: the text before the first "/", then the text behind the last
// "/" (a suffix), joined by one blank, without blanks at either end. A value without "/" is all
// given names. "John Paul /Smith/ Jr." gives "John Paul Jr.".
[[nodiscard]] std::string GivenNamesOfName(std::string_view name);
// The two texts GivenNamesOfName joins: the one before the first "/" and the one behind the last
// (empty without a second "/"), each without blanks at either end.
struct GivenNameParts {
  std::string_view before;
  std::string_view after;
};
[[nodiscard]] GivenNameParts GivenNamePartsOf(std::string_view name);
// SurnameOfName and GivenNamePartsOf of one NAME value at once, for the build, which needs both
// of every person.
struct NameParts {
  std::string_view surname;
  GivenNameParts given;
};
[[nodiscard]] NameParts SplitName(std::string_view name);

// `text` with letters in upper case: a to z, and in UTF-8 the Latin-1, Latin Extended-A, Greek and
// Cyrillic letters that have a capital; in kLatin1 the letters E0 to FE (not F7). Other bytes, and
// bytes that are not valid UTF-8, stay as they are. Surnames with equal folded text are one
// surname.
[[nodiscard]] std::string FoldCase(std::string_view text, NameTextForm form);
// FoldCase writing to `out`, which must hold at least text.size() bytes: folding never makes a
// text longer. Gives the length of the folded text. For the build, which folds each person's
// texts straight into the sort record.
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
// InitialOf with the text held in place instead of in a string, for the build, which finds the
// initial of every person.
struct InitialBytes {
  InitialClass initialClass = InitialClass::kNoSurname;
  std::uint8_t length = 0;
  std::array<char, 4> bytes = {};  // the longest UTF-8 character
  [[nodiscard]] std::string_view Text() const { return {bytes.data(), length}; }
};
[[nodiscard]] InitialBytes InitialBytesOf(std::string_view foldedKey, NameTextForm form);
// InitialBytesOf the folded key of `surname`, found from its first character alone.
[[nodiscard]] InitialBytes InitialOfSurname(std::string_view surname, NameTextForm form);

// The year of a DATE value as the life span shows it: its last word when that is made of the
// digits 0 to 9 only ("12 MAR 1850" gives 1850, "BET 1850 AND 1860" gives 1860), else 0. Years
// beyond 9999999 are held at that value.
[[nodiscard]] std::uint32_t LifespanYear(std::string_view date);

// The earliest year a DATE value names: the smallest number of three or four digits that stands
// alone as a word (not touching a letter or digit): "BET 1850 AND 1860" gives 1850, "12 MAR 1850"
// and "1850/51" give 1850, "12MAR1850" gives nothing. 0 when it names none.
[[nodiscard]] std::uint32_t EarliestYearOfDate(std::string_view date);

// How many bytes from the start of a date EarliestYearOfDateWithSlack may read.
inline constexpr std::size_t kDateReadBytes = 32;

// EarliestYearOfDate for a date of which kDateReadBytes bytes from its start may be read, whatever
// its length (a date in a block of the name index scan, which has slack behind its bytes): a date
// of fewer bytes is classified with two vector loads and no branch on its bytes, which matters
// since it runs for every dated event of every individual.
[[nodiscard]] std::uint32_t EarliestYearOfDateWithSlack(std::string_view date);
