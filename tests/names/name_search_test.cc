// The words of a name search and the match of names against them: a table of names and queries
// in the three text forms, and how the words are taken from a request (separators, signs, the
// limit, a character cut off at the end).
#include "names/name_search.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(NameSearchTest, EveryWordBeginsTheSurnameOrAGivenName) {
  const struct {
    std::string query;
    std::string name;
    bool matches;
    NameTextForm form = NameTextForm::kUtf8;
  } cases[] = {
      // One word: the start of a given name or of the surname, letter case folded.
      {"thomas", "Thomas /Ashworth/", true},
      {"THO", "Thomas /Ashworth/", true},
      {"ash", "Thomas /Ashworth/", true},
      {"homas", "Thomas /Ashworth/", false},  // not the start of a name
      {"Thomasina", "Thomas /Ashworth/", false},
      {"wilhelm", "Friedrich Wilhelm /Ashworth/", true},  // any given name
      {"jr", "John /Smith/ Jr.", true},                   // given names behind the surname too
      {"greta", "Greta", true},                           // a name without surname
      {"x", "", false},
      // Words are ANDed, in any order.
      {"friedrich ashworth", "Friedrich Wilhelm /Ashworth/", true},
      {"ashworth friedrich", "Friedrich Wilhelm /Ashworth/", true},
      {"friedrich ashworth", "Friedrich /M\xC3\xBCller/", false},
      {"friedrich friedrich", "Friedrich /M\xC3\xBCller/", true},
      // Letters beyond ASCII fold as the index folds them; accents stay.
      {"m\xC3\xBCller", "Karl /M\xC3\xBCller/", true},
      {"M\xC3\x9CLLER", "Karl /m\xC3\xBCller/", true},
      {"muller", "Karl /M\xC3\xBCller/", false},
      {"\xC3\xA9mile", "\xC3\x89mile /Dubois/", true},
      {"\xCE\xB1\xCE\xB8", "\xCE\x91\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xAC /X/", true},  // Greek
      {"\xD0\xB8\xD0\xB2", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD /X/", true},          // Cyrillic
      {"\xE9mile", "\xC9mile /Dubois/", true, NameTextForm::kLatin1},
      {"\xE9mile", "\xC9mile /Dubois/", false, NameTextForm::kCodePage850},  // a-z only
      {"emile", "EMILE /Dubois/", true, NameTextForm::kCodePage850},
      // A surname of several words: the words that spell its start, each whole but the last.
      {"van", "Pieter /van der Berg/", true},
      {"van der berg", "Pieter /van der Berg/", true},
      {"van der b", "Pieter /van der Berg/", true},
      {"VAN DER BERG pieter", "Pieter /van der Berg/", true},
      {"pieter van der", "Pieter /van der Berg/", true},
      {"berg", "Pieter /van der Berg/", false},
      {"der berg", "Pieter /van der Berg/", false},
      {"va der berg", "Pieter /van der Berg/", false},
      {"van berg", "Pieter /van der Berg/", false},
      {"van der berg berg", "Pieter /van der Berg/", false},
      {"van   der  berg", "Pieter /van  der Berg/", true},  // blanks in runs are one
      {"de la cruz", "Maria Isabel de /la Cruz/", true},    // "de" is a given name here
      {"la cruz maria", "Maria Isabel de /la Cruz/", true},
      {"cruz", "Maria Isabel de /la Cruz/", false},
      // Apostrophes and hyphens belong to the word they stand in.
      {"o'b", "Sean /O'Brien/", true},
      {"anna", "Anna-Maria /Lee/", true},
      {"maria", "Anna-Maria /Lee/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + " | " + c.name);
    NameSearch search(c.query, c.form);
    ASSERT_FALSE(search.Empty());
    EXPECT_EQ(search.Matches(c.name), c.matches);
  }
}

TEST(NameSearchTest, AHiddenNameIsMatchedByTheSurnameAlone) {
  NameSearch byGiven("martha", NameTextForm::kUtf8);
  EXPECT_TRUE(byGiven.Matches("Martha /Living/"));
  EXPECT_FALSE(byGiven.Matches("Martha /Living/", /*surnameOnly=*/true));
  NameSearch bySurname("living", NameTextForm::kUtf8);
  EXPECT_TRUE(bySurname.Matches("Martha /Living/", /*surnameOnly=*/true));
  NameSearch both("living martha", NameTextForm::kUtf8);
  EXPECT_FALSE(both.Matches("Martha /Living/", /*surnameOnly=*/true));
  NameSearch run("van der", NameTextForm::kUtf8);
  EXPECT_TRUE(run.Matches("Pieter /van der Berg/", /*surnameOnly=*/true));
}

TEST(NameSearchTest, WordsAreSplitAtBlanksAndPlusAndSignsAreNoWords) {
  const struct {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"van der Berg", {"VAN", "DER", "BERG"}},
      {"van+der+Berg", {"VAN", "DER", "BERG"}},  // as a form sends the blanks
      {"  ann   lee ", {"ANN", "LEE"}},
      {"m\xC3\xBCller", {"M\xC3\x9CLLER"}},
      {"Smith & Jones -- 1850", {"SMITH", "JONES", "1850"}},
      {"o'brien <b>x</b>", {"O'BRIEN", "<B>X</B>"}},
      {"\xC3\x80", {"\xC3\x80"}},  // a letter beyond ASCII
      {"", {}},
      {"   ", {}},
      {"+++", {}},
      {"--- ! ?? & %% <>", {}},
      {"\xC3\x97 \xC2\xBF", {}},  // the multiplication sign and an inverted question mark
      // A character cut off at the end is dropped; whole ones stay.
      {"m\xC3", {"M"}},
      {"\xE2\x82", {}},
      {"ab\xF0\x9F\x98", {"AB"}},
      {"\xC3\xA9\xC3\xA9", {"\xC3\x89\xC3\x89"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const NameSearch search(c.text, NameTextForm::kUtf8);
    EXPECT_EQ(search.Words(), c.words);
    EXPECT_EQ(search.Empty(), c.words.empty());
  }
  // In 8-bit text the index's letters count: E9 is a letter in Latin-1, D7 (the multiplication
  // sign) is not.
  EXPECT_EQ(NameSearch("\xE9", NameTextForm::kLatin1).Words(), std::vector<std::string>{"\xC9"});
  EXPECT_TRUE(NameSearch("\xD7", NameTextForm::kLatin1).Empty());
  // Nothing matches a search without words.
  NameSearch none("--", NameTextForm::kUtf8);
  EXPECT_FALSE(none.Matches("-- /--/"));
}

TEST(NameSearchTest, LongRequestsKeepTheirFirstWordsAndTheirStart) {
  std::string many;
  for (int i = 0; i < 40; ++i) many += "w" + std::to_string(i) + " ";
  const NameSearch limited(many, NameTextForm::kUtf8);
  ASSERT_EQ(limited.Words().size(), kSearchWordLimit);
  EXPECT_EQ(limited.Words().front(), "W0");
  EXPECT_EQ(limited.Words().back(), "W" + std::to_string(kSearchWordLimit - 1));
  // One word of a thousand letters is read up to the capacity and matches no shorter name.
  NameSearch longWord(std::string(1000, 'a'), NameTextForm::kUtf8);
  ASSERT_EQ(longWord.Words().size(), 1u);
  EXPECT_EQ(longWord.Words()[0].size(), kSearchTextCapacity);
  EXPECT_FALSE(longWord.Matches("Aaron /Aa/"));
  EXPECT_TRUE(longWord.Matches("x /" + std::string(600, 'a') + "/"));
}

}  // namespace
