// The name index: the keys (surname, given names, letter case, initials, years) as tables, and
// the file built from small databases and from generated ones: its order, its stamp, a damaged
// file, the sort in little memory, and several processes building it at once.
#include "names/name_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "gedcom/life_facts.h"
#include "names/name_index_build.h"
#include "support/data_directory.h"
#include "support/generated_database.h"
#include "support/name_index_contents.h"
#include "support/test_support.h"

using testing_support::ListDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// ---- Keys -----------------------------------------------------------------------------------

TEST(NameIndexKeys, SurnameAndGivenNamesOfNames) {
  struct Case {
    std::string_view name;
    std::string_view surname;
    std::string_view given;
  };
  const Case cases[] = {
      {"John /Smith/", "Smith", "John"},
      {"John Paul /Smith/ Jr.", "Smith", "John Paul Jr."},
      {"/Smith/", "Smith", ""},
      {"John/Smith/", "Smith", "John"},
      {"John /Smith", "Smith", "John"},                   // one slash: the surname runs to the end
      {"John Smith", "", "John Smith"},                   // no slash: no surname
      {"John //", "", "John"},                            // an empty surname
      {"Ann / de la  Cruz / y", "de la  Cruz", "Ann y"},  // blanks at either end go
      {"A /B/ /C/ D", "B/ /C", "A D"},  // several slashes: first to last, as sorted
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SurnameOfName(c.name), c.surname);
    EXPECT_EQ(GivenNamesOfName(c.name), c.given);
  }
}

TEST(NameIndexKeys, LetterCaseAndInitials) {
  struct Case {
    NameTextForm form;
    std::string_view surname;
    std::string_view key;
    InitialClass initialClass;
    std::string_view initial;
  };
  using enum NameTextForm;
  const Case cases[] = {
      {kUtf8, "smith", "SMITH", InitialClass::kLetter, "S"},
      {kUtf8, "SMITH", "SMITH", InitialClass::kLetter, "S"},
      {kUtf8, "van der Berg", "VAN DER BERG", InitialClass::kLetter, "V"},
      {kUtf8, "m\xC3\xBCller", "M\xC3\x9CLLER", InitialClass::kLetter, "M"},            // müller
      {kUtf8, "\xC3\xB6stberg", "\xC3\x96STBERG", InitialClass::kLetter, "O"},          // östberg
      {kUtf8, "\xC3\x89mile", "\xC3\x89MILE", InitialClass::kLetter, "E"},              // Émile
      {kUtf8, "\xC5\x82ukasiewicz", "\xC5\x81UKASIEWICZ", InitialClass::kLetter, "L"},  // ł
      {kUtf8, "\xC5\xBE\xC3\xA1k", "\xC5\xBD\xC3\x81K", InitialClass::kLetter, "Z"},    // žák
      {kUtf8,
       "\xC3\x98"
       "deg\xC3\xA5rd",
       "\xC3\x98"
       "DEG\xC3\x85RD",
       InitialClass::kLetter, "O"},
      // ивано́в and ИВАНОВ are one surname, listed under its own capital И.
      {kUtf8, "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\x98\xD0\x92\xD0\x90\xD0\x9D",
       InitialClass::kLetter, "\xD0\x98"},
      {kUtf8, "\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\xA3", InitialClass::kLetter, "\xCE\x9F"},  // ος
      {kUtf8, "123", "123", InitialClass::kOther, ""},
      {kUtf8, "'t Hooft", "'T HOOFT", InitialClass::kOther, ""},
      {kUtf8,
       "\xFF"
       "abc",
       "\xFF"
       "ABC",
       InitialClass::kOther, ""},  // not UTF-8: kept as it is
      {kUtf8, "", "", InitialClass::kNoSurname, ""},
      {kLatin1, "\xE9mile", "\xC9MILE", InitialClass::kLetter, "E"},  // émile in ISO-8859-1
      {kLatin1,
       "\xDE"
       "orsson",
       "\xDE"
       "ORSSON",
       InitialClass::kLetter, "\xDE"},                                     // Þ
      {kLatin1, "\xFEorn", "\xDEORN", InitialClass::kLetter, "\xDE"},      // þ under Þ
      {kCodePage850, "\x82mile", "\x82MILE", InitialClass::kLetter, "E"},  // émile in IBM850
      {kCodePage850,
       "\x9C"
       "x",
       "\x9CX", InitialClass::kOther, ""},  // £
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.surname)));
    const std::string key = FoldCase(c.surname, c.form);
    EXPECT_EQ(key, c.key);
    const SurnameInitial initial = InitialOf(key, c.form);
    EXPECT_EQ(initial.initialClass, c.initialClass);
    EXPECT_EQ(initial.text, c.initial);
  }
}

// Folding goes eight bytes at a time where it can: texts long enough for that, with letters
// beyond ASCII at every place within the eight, fold as they do byte by byte.
TEST(NameIndexKeys, LongTextsFoldCharacterByCharacter) {
  struct Case {
    NameTextForm form;
    std::string_view text;
    std::string_view folded;
  };
  using enum NameTextForm;
  const Case cases[] = {
      {kUtf8, "johann sebastian bach", "JOHANN SEBASTIAN BACH"},
      {kUtf8, "`az{@AZ[ `az{@AZ[", "`AZ{@AZ[ `AZ{@AZ["},  // the bytes beside the letters stay
      {kUtf8, "abcdefg\xC3\xA9hijklmnop", "ABCDEFG\xC3\x89HIJKLMNOP"},    // é across words
      {kUtf8, "abcdefghij\xC3\xB6", "ABCDEFGHIJ\xC3\x96"},                // ö at the end
      {kUtf8, "\xC3\xBF\xC3\xBFxxxxxxxxx", "\xC5\xB8\xC5\xB8XXXXXXXXX"},  // ÿ to Ÿ
      {kUtf8, "abcdefgh\xFFijklmnop\xC3", "ABCDEFGH\xFFIJKLMNOP\xC3"},    // not UTF-8: kept
      // An overlong form of U+0000 is read as that character, which is shorter.
      {kUtf8, "abcdefgh\xE0\x80\x80xyz", std::string_view("ABCDEFGH\0XYZ", 12)},
      {kUtf8,
       "\xE0\x80\x80"
       "abcdefghijk",
       std::string_view("\0ABCDEFGHIJK", 12)},
      {kLatin1,
       "m\xFCller-l\xFC"
       "denscheid \xF7\xFF",
       "M\xDCLLER-L\xDC"
       "DENSCHEID \xF7\xFF"},
      {kCodePage850,
       "\x82mile \x81"
       "ber alles",
       "\x82MILE \x81"
       "BER ALLES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    // Room of exactly the text's size, so that the sanitizer sees any write beyond it.
    std::vector<char> out(c.text.size());
    const std::size_t length = FoldCaseInto(c.text, c.form, out);
    EXPECT_EQ(std::string_view(out.data(), length), c.folded);
    EXPECT_EQ(FoldCase(c.text, c.form), c.folded);
    // The build folds a whole name and takes its parts from it: split anywhere before an ASCII
    // byte, the parts fold to the parts of the whole.
    for (std::size_t at = 1; at < c.text.size(); ++at) {
      if (static_cast<unsigned char>(c.text[at]) >= 0x80) continue;
      SCOPED_TRACE(at);
      EXPECT_EQ(FoldCase(c.text.substr(0, at), c.form) + FoldCase(c.text.substr(at), c.form),
                c.folded);
    }
  }
}

TEST(NameIndexKeys, Years) {
  struct Case {
    std::string_view date;
    std::uint32_t lifespan;
    int earliest;
  };
  const Case cases[] = {
      {"12 MAR 1850", 1850, 1850},
      {"ABT 1850", 1850, 1850},
      {"BET 1850 AND 1860", 1860, 1850},
      {"1850/51", 0, 1850},
      {"MAR 1850/51", 0, 1850},
      {"12MAR1850", 0, 0},
      {"AFT 800", 800, 800},
      {"12 MAR", 0, 0},
      {"", 0, 0},
      {"FROM 1901 TO 1899", 1899, 1899},
      // A year is a word of three or four digits; letters or more digits make it no year.
      {"12345", 12345, 0},
      {"ABT 01850", 1850, 0},
      {"1850s", 0, 0},
      {"c1850", 0, 0},
      {"(1850)", 0, 1850},
      {"EST 1850 \xC3\x84 1790", 1790, 1790},
      {"099", 99, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(LifespanYear(c.date), c.lifespan);
    EXPECT_EQ(EarliestYearOfDate(c.date), c.earliest);
    // Blanks in front change no word.
    EXPECT_EQ(EarliestYearOfDate("   " + std::string(c.date)), c.earliest);
  }
  EXPECT_EQ(EarliestYearOfDate("FROM 12 MARCH 1850 TO 3 SEPTEMBER 1849"), 1849);
}

// ---- Files ----------------------------------------------------------------------------------

class NameIndexTest : public InDataDirectory {
 protected:
  GedcomDatabase* Open(const std::string& name) {
    GedcomDatabase* db = nullptr;
    EXPECT_TRUE(OpenDatabase(name, &db));
    return db;
  }

  // "surname (count)" for every surname of the index, in order.
  static std::vector<std::string> Surnames(const NameIndex& index) {
    std::vector<std::string> surnames;
    NameSurname surname;
    for (std::uint64_t i = 0; i < index.surnameCount; ++i) {
      EXPECT_TRUE(SurnameAt(index, i, &surname));
      surnames.push_back(std::string(surname.display) + " (" + std::to_string(surname.personCount) +
                         ")");
    }
    return surnames;
  }

  // The identifiers of the people of `surname`, in order.
  static std::vector<std::string> People(const NameIndex& index, std::string_view surname) {
    std::vector<std::string> ids;
    const std::optional<std::uint64_t> slot = FindSurname(index, surname);
    NameSurname found;
    if (!slot || !SurnameAt(index, *slot, &found)) return ids;
    EXPECT_TRUE(ReadSurnamePeople(index, found, [&ids](const NamePerson& person) {
      ids.emplace_back(person.id);
      return true;
    }));
    return ids;
  }

  std::string NdxName(const std::string& name) const { return dir_.File("data/" + name + ".NDX"); }
};

constexpr std::string_view kFamily =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME Zoe /SMITH/\n1 BIRT\n2 DATE 1900\n"
    "0 @I2@ INDI\n1 NAME Adam /smith/\n1 BIRT\n2 DATE 1950\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n"
    "0 @I3@ INDI\n1 NAME Adam /Smith/\n1 BIRT\n2 DATE ABT 1920\n1 DEAT\n2 DATE 1990\n"
    "0 @I4@ INDI\n1 NAME Adam /Smith/\n"  // no birth year: after the dated Adams
    "0 @I5@ INDI\n1 NAME \xC3\x89mile /\xC3\x89tienne/\n1 RESN privacy\n"
    "0 @I6@ INDI\n1 NAME Eve /Ebert/\n1 BURI\n1 CHR\n2 DATE 12 MAR 1801\n"
    "1 CHAN\n2 DATE 1 JAN 1700\n"
    "0 @I7@ INDI\n1 NAME Greta\n"
    "0 @I8@ INDI\n1 SEX F\n"
    "0 @I9@ INDI\n1 NAME Otto /123/\n"
    "0 TRLR\n"
    "0 @I10@ INDI\n1 NAME After /Trailer/\n";

TEST_F(NameIndexTest, GroupsBySurnameAndInitialAndSortsPeopleByGivenNamesAndYear) {
  GedcomDatabase* db = Database("family", kFamily);
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->personCount, 9u);  // not the one behind TRLR
  // Letters first (É under E, sorted as bytes after Ebert), then others, then no surname; the
  // form with small letters is the one shown.
  EXPECT_EQ(Surnames(*index), (std::vector<std::string>{"Ebert (1)", "\xC3\x89tienne (1)",
                                                        "Smith (4)", "123 (1)", " (2)"}));
  std::vector<std::string> initials;
  for (const NameInitial& initial : index->initials) initials.push_back(InitialLinkText(initial));
  EXPECT_EQ(initials, (std::vector<std::string>{"E", "S", "#", "-"}));
  EXPECT_EQ(index->initials[0].surnameCount, 2u);
  EXPECT_EQ(index->initials[0].personCount, 2u);
  EXPECT_EQ(People(*index, "sMiTh "), (std::vector<std::string>{"I3", "I2", "I4", "I1"}));
  EXPECT_EQ(People(*index, ""), (std::vector<std::string>{"I8", "I7"}));
  EXPECT_EQ(People(*index, "\xC3\xA9tienne"), std::vector<std::string>{"I5"});
  EXPECT_FALSE(FindSurname(*index, "Smit"));
  EXPECT_FALSE(FindSurname(*index, "Trailer"));
  EXPECT_EQ(FindInitial(*index, "s"), 1u);
  EXPECT_EQ(FindInitial(*index, "-"), 3u);
  EXPECT_FALSE(FindInitial(*index, "Q"));
}

TEST_F(NameIndexTest, EntriesHoldWhatThePagesShowAndDecideBy) {
  GedcomDatabase* db = Database("family", kFamily);
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  // What the entries hold, copied: the views of a person live during its visit only.
  struct Person {
    std::string id;
    std::string birthDate;
    std::string deathDate;
    bool hasName = false;
    bool resnPrivacy = false;
    bool hasDeathLine = false;
    std::uint32_t earliestEventYear = 0;
  };
  std::vector<Person> people;
  std::vector<std::string> texts;
  for (std::uint64_t i = 0; i < index->surnameCount; ++i) {
    NameSurname surname;
    ASSERT_TRUE(SurnameAt(*index, i, &surname));
    ReadSurnamePeople(*index, surname, [&](const NamePerson& person) {
      people.push_back(Person{std::string(person.id), std::string(person.birthDate),
                              std::string(person.deathDate), person.hasName, person.resnPrivacy,
                              person.hasDeathLine, person.earliestEventYear});
      texts.push_back(std::string(person.id) + "|" + std::string(person.name) + "|" +
                      std::string(person.birthDate) + "|" + std::string(person.deathDate));
      return true;
    });
  }
  const auto of = [&](std::string_view id) {
    for (const Person& person : people) {
      if (person.id == id) return person;
    }
    ADD_FAILURE() << "no entry for " << id;
    return Person{};
  };
  EXPECT_EQ(texts[0], "I6|Eve /Ebert/||");
  EXPECT_TRUE(of("I6").hasDeathLine);            // BURI counts
  EXPECT_EQ(of("I6").earliestEventYear, 1801u);  // the change stamp does not
  EXPECT_TRUE(of("I5").resnPrivacy);
  EXPECT_FALSE(of("I3").resnPrivacy);
  EXPECT_TRUE(of("I3").hasDeathLine);
  EXPECT_EQ(of("I3").birthDate, "ABT 1920");
  EXPECT_EQ(of("I3").deathDate, "1990");
  EXPECT_EQ(of("I3").earliestEventYear, 1920u);
  EXPECT_EQ(of("I4").earliestEventYear, 0u);
  EXPECT_TRUE(of("I7").hasName);
  EXPECT_FALSE(of("I8").hasName);
}

// The given-name words, in byte order, each with the people whose given names hold it in the
// order of the surname pages, and the privacy facts of their entries.
TEST_F(NameIndexTest, GivenNameWordsListTheirPeopleInPageOrder) {
  GedcomDatabase* db = Database("family", kFamily);
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  std::vector<NameGivenWord> words;
  ASSERT_TRUE(ReadGivenWords(*index, &words));
  std::vector<std::string> listed;
  for (const NameGivenWord& word : words) {
    std::vector<NamePosting> postings;
    ASSERT_TRUE(ReadPostings(*index, word, &postings));
    std::string line = word.word + ":";
    for (const NamePosting& posting : postings) {
      ASSERT_TRUE(ReadPersonAt(*index, posting.entryOffset, [&](const NamePerson& person) {
        line += " " + std::string(person.id);
        EXPECT_EQ(posting.resnPrivacy, person.resnPrivacy);
        EXPECT_EQ(posting.hasDeathLine, person.hasDeathLine);
        EXPECT_EQ(posting.earliestEventYear, person.earliestEventYear);
        return true;
      }));
    }
    listed.push_back(line);
  }
  // The Adams by birth year as their surname page lists them; Greta, without surname, has her
  // given name; a person without NAME has no words.
  EXPECT_EQ(listed, (std::vector<std::string>{"ADAM: I3 I2 I4", "EVE: I6", "GRETA: I7", "OTTO: I9",
                                              "ZOE: I1", "\xC3\x89MILE: I5"}));
  EXPECT_FALSE(AnyDatabaseReadFailed());
}

TEST_F(NameIndexTest, AnselNamesAreConverted) {
  // ANSEL: E8 (umlaut) before the letter.
  GedcomDatabase* db =
      Database("ansel", "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME Karl /M\xE8uller/\n0 TRLR\n");
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(Surnames(*index), std::vector<std::string>{"M\xC3\xBCller (1)"});
  EXPECT_EQ(People(*index, "M\xC3\x9CLLER"), std::vector<std::string>{"I1"});
}

TEST_F(NameIndexTest, NamesWhoseFoldingIsShorterAreKeyedPartByPart) {
  // The overlong form of U+0000 (E0 80 80) folds to one byte, which moves the rest of the name.
  GedcomDatabase* db = Database("short",
                                "0 HEAD\n1 CHAR UTF-8\n"
                                "0 @I1@ INDI\n1 NAME Al /Smith/\n"
                                "0 @I2@ INDI\n1 NAME a\xE0\x80\x80"
                                "b /smith/ jr\n"
                                "0 TRLR\n");
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  // The given names "A", 0, "B JR" come before "AL", and the surname is shown as I2 writes it.
  EXPECT_EQ(Surnames(*index), std::vector<std::string>{"smith (2)"});
  EXPECT_EQ(People(*index, "SMITH"), (std::vector<std::string>{"I2", "I1"}));
}

TEST_F(NameIndexTest, ACurrentIndexIsKeptAndAStaleOrDamagedOrEarlierOneRebuilt) {
  GedcomDatabase* db = Database("family", kFamily);
  ASSERT_NE(OpenNameIndex(*db), nullptr);
  struct stat first {};
  ASSERT_EQ(stat(NdxName("family").c_str(), &first), 0);

  // The same GEDCOM file: the file is used as it is.
  const std::unique_ptr<NameIndex> again = OpenNameIndex(*db);
  ASSERT_NE(again, nullptr);
  struct stat second {};
  ASSERT_EQ(stat(NdxName("family").c_str(), &second), 0);
  EXPECT_EQ(second.st_ino, first.st_ino);

  // A new person, and a modification time one second later: the index is built again.
  CloseAllDatabases();
  const std::string gedcom = dir_.File("data/family.GED");
  WriteFile(gedcom, std::string(kFamily).insert(kFamily.find("0 TRLR"),
                                                "0 @I11@ INDI\n1 NAME New /Smith/\n"));
  const auto later = std::filesystem::last_write_time(NdxName("family")) + std::chrono::seconds(1);
  std::filesystem::last_write_time(gedcom, later);
  db = Open("family");
  const std::unique_ptr<NameIndex> rebuilt = OpenNameIndex(*db);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->personCount, 10u);
  EXPECT_EQ(People(*rebuilt, "Smith").size(), 5u);
  EXPECT_EQ(std::filesystem::last_write_time(NdxName("family")), later);

  // A file cut short that still carries the right time is not trusted.
  std::filesystem::resize_file(NdxName("family"), 100);
  std::filesystem::last_write_time(NdxName("family"), later);
  const std::unique_ptr<NameIndex> repaired = OpenNameIndex(*db);
  ASSERT_NE(repaired, nullptr);
  EXPECT_EQ(repaired->personCount, 10u);

  // A whole index of the right time in the earlier layout is built again in the current one.
  std::string earlier = testing_support::ReadFile(NdxName("family")).value_or("");
  ASSERT_EQ(earlier.substr(0, 8), "TOLVNDX5");
  earlier.replace(0, 8, "TOLVNDX4");
  WriteFile(NdxName("family"), earlier);
  std::filesystem::last_write_time(NdxName("family"), later);
  const std::unique_ptr<NameIndex> current = OpenNameIndex(*db);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(People(*current, "Smith").size(), 5u);
  EXPECT_EQ(testing_support::ReadFile(NdxName("family")).value_or("").substr(0, 8), "TOLVNDX5");
  EXPECT_EQ(ListDirectory(dir_.File("data")),
            (std::vector<std::string>{"family.GED", "family.IDX", "family.NDX"}));
}

TEST_F(NameIndexTest, SortingInLittleMemoryGivesTheSameIndex) {
  GenerateDatabase(dir_.File("data/big.GED"), 3000);
  GedcomDatabase* db = Open("big");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(BuildNameIndexFile(*db, NdxName("big"), {}), NameIndexBuild::kDone);
  const std::unique_ptr<NameIndex> inMemory = OpenNameIndex(*db);
  ASSERT_NE(inMemory, nullptr);
  const std::string expected = testing_support::NameIndexContents(*inMemory);
  EXPECT_EQ(expected.find("damaged"), std::string::npos);
  // About a hundred runs of 4 KiB, merged two at a time in passes.
  NameIndexOptions small;
  small.memoryBytes = 4096;
  small.mergeFanIn = 2;
  ASSERT_EQ(BuildNameIndexFile(*db, dir_.File("many.NDX"), small), NameIndexBuild::kDone);
  std::filesystem::rename(dir_.File("many.NDX"), NdxName("big"));
  struct stat built {};
  ASSERT_EQ(stat(NdxName("big").c_str(), &built), 0);
  // Nothing is left behind but the index and the database's own files.
  EXPECT_EQ(ListDirectory(dir_.Path()), (std::vector<std::string>{"data"}));
  EXPECT_EQ(ListDirectory(dir_.File("data")),
            (std::vector<std::string>{"big.GED", "big.IDX", "big.NDX"}));
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  struct stat used {};
  ASSERT_EQ(stat(NdxName("big").c_str(), &used), 0);
  EXPECT_EQ(used.st_ino, built.st_ino);  // the index of the little memory, not built again
  EXPECT_EQ(testing_support::NameIndexContents(*index), expected);

  // Every person is in it once, under the surname of the NAME line.
  EXPECT_EQ(index->personCount, 3000u);
  std::uint64_t listed = 0;
  NameSurname surname;
  for (std::uint64_t i = 0; i < index->surnameCount; ++i) {
    ASSERT_TRUE(SurnameAt(*index, i, &surname));
    ASSERT_TRUE(ReadSurnamePeople(*index, surname, [&](const NamePerson& person) {
      EXPECT_EQ(FoldCase(SurnameOfName(person.name), index->form), surname.key);
      ++listed;
      return true;
    }));
  }
  EXPECT_EQ(listed, 3000u);
}

TEST_F(NameIndexTest, ADamagedEntryIsAFailedReadAndTheIndexIsBuiltAgain) {
  GedcomDatabase* db = Database("family", kFamily);
  ASSERT_NE(OpenNameIndex(*db), nullptr);
  // The first person entry (Eve Ebert, the only one of her surname) claims an identifier longer
  // than her row.
  std::string bytes = testing_support::ReadFile(NdxName("family")).value_or("");
  ASSERT_GT(bytes.size(), 84u);
  bytes[80 + 3] = '\xFE';  // behind the header of 80 bytes
  const auto stamp = std::filesystem::last_write_time(NdxName("family"));
  WriteFile(NdxName("family"), bytes);
  std::filesystem::last_write_time(NdxName("family"), stamp);
  std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  EXPECT_FALSE(AnyDatabaseReadFailed());
  std::optional<std::uint64_t> found;
  NameSurname ebert;
  ASSERT_TRUE((found = FindSurname(*index, "Ebert", &ebert)));
  EXPECT_FALSE(ReadSurnamePeople(*index, ebert, [](const NamePerson&) { return true; }));
  // The page shows the notice of a failed read, and the file is gone: the next request builds it
  // anew and reads it whole.
  EXPECT_TRUE(AnyDatabaseReadFailed());
  EXPECT_FALSE(std::filesystem::exists(NdxName("family")));
  index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(People(*index, "Ebert"), std::vector<std::string>{"I6"});
  EXPECT_EQ(People(*index, "Smith"), (std::vector<std::string>{"I3", "I2", "I4", "I1"}));
}

TEST_F(NameIndexTest, AFileCutShortUnderAnOpenIndexIsAFailedReadNotACrash) {
  GenerateDatabase(dir_.File("data/big.GED"), 2000);
  GedcomDatabase* db = Open("big");
  std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  const std::string before = testing_support::NameIndexContents(*index);
  // Cut in place, as a full disk or another program might: the reads of the open index fall
  // short.
  std::filesystem::resize_file(NdxName("big"), 1000);
  EXPECT_NE(testing_support::NameIndexContents(*index).find("damaged"), std::string::npos);
  EXPECT_TRUE(AnyDatabaseReadFailed());
  index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(testing_support::NameIndexContents(*index), before);
}

TEST_F(NameIndexTest, EveryPersonIsWalkedInTheOrderOfTheSurnamePages) {
  GenerateDatabase(dir_.File("data/big.GED"), 3000);
  GedcomDatabase* db = Open("big");
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  std::vector<std::string> bySurname;
  for (const NameInitial& initial : index->initials) {
    ASSERT_TRUE(ForEachSurname(*index, initial, [&](const NameSurname& surname) {
      return ReadSurnamePeople(*index, surname, [&](const NamePerson& person) {
        bySurname.emplace_back(person.id);
        return true;
      });
    }));
  }
  std::vector<std::string> all;
  ASSERT_TRUE(ForEachPerson(*index, [&all](const NamePerson& person) {
    all.emplace_back(person.id);
    return true;
  }));
  EXPECT_EQ(all.size(), 3000u);
  EXPECT_EQ(all, bySurname);
}

TEST_F(NameIndexTest, ADataFolderWhereNoIndexCanBeWrittenGetsAnIndexInMemory) {
  GedcomDatabase* db = Database("family", kFamily);
  // The build's file cannot be made (a folder stands under its name), as in a read-only folder.
  const std::string blocked = NdxName("family") + "." + std::to_string(getpid()) + ".new";
  std::filesystem::create_directory(blocked);
  NameIndexState state = NameIndexState::kUnavailable;
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db, {}, &state);
  std::filesystem::remove(blocked);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(state, NameIndexState::kBuilt);
  EXPECT_TRUE(index->name.empty());
  EXPECT_EQ(People(*index, "Smith"), (std::vector<std::string>{"I3", "I2", "I4", "I1"}));
  EXPECT_EQ(testing_support::NameIndexContents(*index).find("damaged"), std::string::npos);
  EXPECT_EQ(ListDirectory(dir_.File("data")),
            (std::vector<std::string>{"family.GED", "family.IDX"}));
}

TEST_F(NameIndexTest, ARequestWaitsForTheBuildOfAnotherAndThenGivesUp) {
  GedcomDatabase* db = Database("family", kFamily);
  // Another process builds: it holds the lock on the GEDCOM file.
  int held[2];
  int release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t builder = fork();
  ASSERT_GE(builder, 0);
  if (builder == 0) {
    close(release[1]);
    const int fd = open(dir_.File("data/family.GED").c_str(), O_RDONLY);
    const bool locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
    char done = locked ? 1 : 0;
    if (write(held[1], &done, 1) != 1) _exit(2);
    if (read(release[0], &done, 1) < 0) _exit(3);
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(read(held[0], &locked, 1), 1);
  ASSERT_EQ(locked, 1);
  NameIndexOptions briefly;
  briefly.waitMilliseconds = 100;
  NameIndexState state = NameIndexState::kOpened;
  EXPECT_EQ(OpenNameIndex(*db, briefly, &state), nullptr);
  EXPECT_EQ(state, NameIndexState::kBeingBuilt);
  EXPECT_FALSE(std::filesystem::exists(NdxName("family")));
  // Once the other is done, the waiting request builds it.
  close(release[1]);
  int status = 0;
  ASSERT_EQ(waitpid(builder, &status, 0), builder);
  EXPECT_NE(OpenNameIndex(*db, briefly, &state), nullptr);
  EXPECT_EQ(state, NameIndexState::kBuilt);
  for (const int fd : {held[0], held[1], release[0]}) close(fd);
}

TEST_F(NameIndexTest, EightFirstRequestsAtOnceMakeOneBuildAndEachReadsTheWholeIndex) {
  GenerateDatabase(dir_.File("data/big.GED"), 20000);
  constexpr int kProcesses = 8;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(gate[1]);
      char go = 0;
      const bool released = read(gate[0], &go, 1) == 0;  // every child starts when it closes
      GedcomDatabase* db = nullptr;
      NameIndexOptions options;
      options.memoryBytes = 64 * 1024;  // many runs: a build that takes a while
      if (!released || !OpenDatabase("big", &db)) _exit(2);
      NameIndexState state = NameIndexState::kUnavailable;
      const std::unique_ptr<NameIndex> index = OpenNameIndex(*db, options, &state);
      if (index == nullptr) _exit(1);
      WriteFile(dir_.File("contents." + std::to_string(i)),
                testing_support::NameIndexContents(*index));
      _exit(state == NameIndexState::kBuilt ? 10 : state == NameIndexState::kOpened ? 11 : 1);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  int built = 0;
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_TRUE(WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11) << WEXITSTATUS(status);
    built += WEXITSTATUS(status) == 10 ? 1 : 0;
  }
  EXPECT_EQ(built, 1);
  EXPECT_EQ(ListDirectory(dir_.File("data")),
            (std::vector<std::string>{"big.GED", "big.IDX", "big.NDX"}));
  GedcomDatabase* db = Open("big");
  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->personCount, 20000u);
  const std::string contents = testing_support::NameIndexContents(*index);
  EXPECT_EQ(contents.find("damaged"), std::string::npos);
  for (int i = 0; i < kProcesses; ++i) {
    EXPECT_EQ(testing_support::ReadFile(dir_.File("contents." + std::to_string(i))), contents) << i;
  }
}

}  // namespace
