/*
 * Runs the language module against small text files and compares the texts, key presence and use
 * counts it reports. A test writes Tolvar.<code>.lng into its temporary directory, opens a handle
 * with OpenLanguage, looks keys up through GetText and its variants, and closes the handle again.
 * The language directory, the default language and the cache of opened languages are shared by the
 * whole process, so a handle left open would carry old texts into a later step. For the same
 * reason a file has to be written before the open that is meant to read it.
 */
#include "localisation/language.h"

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/file_ops.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Points the language module at a fresh directory for each test and restores the defaults.
class LanguageTest : public ::testing::Test {
 protected:
  // dir_ is a member, so it already exists when this body runs. The destructor body in turn runs
  // before dir_ is destroyed, so the module stops pointing at the directory first.
  LanguageTest() { SetLanguageDirectory(dir_.Path()); }
  ~LanguageTest() override {
    SetDefaultLanguage("EN");
    SetLanguageDirectory("");
  }

  // The code goes into the file name as given. Tests write it in capitals, because the module
  // looks for the capital form whatever case the caller opens: "de" finds Tolvar.DE.lng.
  void WriteLanguage(std::string_view code, std::string_view content) {
    WriteFile(dir_.File("Tolvar." + std::string(code) + ".lng"), content);
  }

  TempDir dir_;
};

// One file holding every construct of the format; each case looks up one key.
constexpr std::string_view kFormatFile =
    "# a comment line\n"
    "   # an indented comment\n"
    "\n"
    "Title Family tree\r\n"
    "   Person.Sex Sex\n"
    "Person.Born.M born\n"
    "Empty\n"
    "Repeat one \n"
    "Repeat two\n"
    "Multi \"first\n"
    "  second\n"
    "third\"\n"
    "Open 'starts here\"\n"
    "swallowed\n"
    "still swallowed'\n"
    "After   after\n"
    "Lone \"\n"
    "continued\"\n"
    "Pair \"\"\n"
    "Trail trailing   \n"
    "Tab\tkey value\n"
    "\tTabbed value\n"
    "Quotes say \"hi\" there\n"
    ".lead dot\n"
    "a..b gap\n"
    "\x1A more\n"
    "Hidden after the end mark\n";

// Values are compared byte for byte. Lines inside a quoted value are joined with CR LF although
// the file has LF, and the CR at the end of the Title line is dropped. Repeated keys are appended
// without a separator: "one " and "two" give "one two" only because the first line ends in a
// space.
TEST_F(LanguageTest, ReadsEveryConstructOfTheFileFormat) {
  WriteLanguage("EN", kFormatFile);
  LanguageHandle en = OpenLanguage("Tolvar", "EN");
  ASSERT_NE(en, nullptr);
  const struct {
    std::string_view key;
    std::string_view text;
    // GetText gives an empty string both for a key without a value and for an unknown key. HasKey
    // is what tells "Empty" (true) from "Person" (false).
    bool defined;
  } cases[] = {
      {"Title", "Family tree", true},
      {"Person.Sex", "Sex", true},  // indented key line
      {"Person.Born.M", "born", true},
      {"Person.Born.M.", "born", true},  // a final "." is ignored
      {"person.sex", "", false},         // keys are case-sensitive
      {"Person", "", false},             // inner node only
      {"Person.Born", "", false},
      {"Empty", "", true},          // key line without a value
      {"Repeat", "one two", true},  // repeated keys collect, trailing space kept
      {"Multi", "first\r\n  second\r\nthird", true},
      {"Open", "starts here\"\r\nswallowed\r\nstill swallowed", true},
      {"After", "after", true},
      {"Lone", "\r\ncontinued", true},  // a single quote opens a multi-line value
      {"Pair", "", true},
      {"Trail", "trailing   ", true},
      {"Tab\tkey", "value", true},  // a tab is an ordinary character
      {"\tTabbed", "value", true},
      {"Quotes", "say \"hi\" there", true},
      {"?.lead", "dot", true},  // an empty segment is "?"
      {".lead", "dot", true},
      {"a.?.b", "gap", true},
      {"a..b", "gap", true},
      {"more", "", false},  // the end-mark line and everything after it is not read
      {"Hidden", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetText(en, c.key), c.text);
    EXPECT_EQ(HasKey(en, c.key), c.defined);
  }
  CloseLanguage(&en);
  EXPECT_EQ(en, nullptr);
}

// Without a closing quote, each line taken into the value is followed by CR LF, the last one
// included. "Open 'one" and "Key value" therefore give "one\r\nKey value\r\n", whereas a closed
// value ends right at its quote.
TEST_F(LanguageTest, QuotedValueLeftOpenRunsToTheEndOfTheFile) {
  const struct {
    std::string_view file;
    std::string_view text;
  } cases[] = {
      {"Open 'one\nKey value", "one\r\nKey value\r\n"},
      {"Open \"one\ntwo\n\x1A\nKey value\n", "one\r\ntwo\r\n"},  // the end mark ends it all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each round overwrites the same file. The close at the end of the round must drop the last
    // use, otherwise the next open would return the cached texts of the previous round.
    WriteLanguage("EN", c.file);
    LanguageHandle en = OpenLanguage("Tolvar", "EN");
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(GetText(en, "Open"), c.text);
    // The line that looks like a key was swallowed by the open value, or lies behind the end mark,
    // so it defines nothing.
    EXPECT_FALSE(HasKey(en, "Key"));
    CloseLanguage(&en);
  }
}

TEST_F(LanguageTest, LongSegmentsAreCutTheSameWayWhenLoadingAndLookingUp) {
  const std::string inner70(70, 'i');
  const std::string last70(70, 'l');
  WriteLanguage("EN", "S" + inner70 + ".x inner\nT." + last70 + " last\n");
  LanguageHandle en = OpenLanguage("Tolvar", "EN");
  ASSERT_NE(en, nullptr);
  // Inner segments keep 63 characters, the last segment 64.
  EXPECT_EQ(GetText(en, "S" + inner70 + ".x"), "inner");
  // "S" and 70 letters make 71 characters, cut to "S" and 62 letters. This key has exactly those
  // 63 and meets the same node.
  EXPECT_EQ(GetText(en, "S" + std::string(62, 'i') + ".x"), "inner");
  // Here the "Z" is character 63, still inside the kept part, so the key differs. One letter more,
  // as in the next check, moves it to place 64, where it is cut off.
  EXPECT_EQ(GetText(en, "S" + std::string(61, 'i') + "Z.x"), "");
  EXPECT_EQ(GetText(en, "S" + std::string(62, 'i') + "Z.x"), "inner");
  EXPECT_EQ(GetText(en, "S" + std::string(62, 'i') + "iZZ.x"), "inner");
  EXPECT_EQ(GetText(en, "T." + std::string(64, 'l')), "last");
  // The final "." is ignored and the two "Z" are characters 65 and 66 of the last segment, so the
  // 64 that remain match.
  EXPECT_EQ(GetText(en, "T." + std::string(64, 'l') + "ZZ."), "last");
  // Cutting is not prefix matching: 63 letters are a different key from the stored 64.
  EXPECT_EQ(GetText(en, "T." + std::string(63, 'l')), "");
  CloseLanguage(&en);
}

// Each kind of placeholder is filled once, at its first occurrence, and one without an argument is
// filled with an empty text or with 0. Because insertion works on the text built so far, an
// argument can bring in a placeholder that a later step fills.
TEST_F(LanguageTest, FillsPlaceholdersInOrderBThenAThenNumber) {
  WriteLanguage("EN",
                "Both %1 and %a\n"
                "Order %b-%a-%1\n"
                "Twice %a %a %1%1\n"
                "Other %x %%a %c\n"
                "Long abcdef%a\n");
  LanguageHandle en = OpenLanguage("Tolvar", "EN");
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(GetTextNumber(en, "Both", 12), "12 and ");
  EXPECT_EQ(GetTextNumber(en, "Both", 0), "0 and ");
  EXPECT_EQ(GetTextNumber(en, "Both", 4294967295u), "4294967295 and ");
  EXPECT_EQ(GetText(en, "Both"), "0 and ");
  // "%b" goes in first, and the "%a" it brings is filled next.
  EXPECT_EQ(GetTextAB(en, "Order", "A", "B%a"), "BA-%a-0");
  // Without a B argument "%b" becomes empty, so "%b-%a-%1" turns into "-A-0".
  EXPECT_EQ(GetTextA(en, "Order", "A"), "-A-0");
  // Second occurrences stay as written: "%a %a %1%1" becomes "A %a 0%1".
  EXPECT_EQ(GetTextA(en, "Twice", "A"), "A %a 0%1");
  // "%%" is no escape. The "%a" inside "%%a" is found and replaced, which leaves "%A".
  EXPECT_EQ(GetTextA(en, "Other", "A"), "%x %A %c");
  // Absent keys give the bare arguments, unfilled.
  EXPECT_EQ(GetText(en, "Missing"), "");
  EXPECT_EQ(GetTextA(en, "Missing", "X"), "X");
  EXPECT_EQ(GetTextAB(en, "Missing", "X%b", "Y"), "X%bY");
  // A number has no bare form here: for an absent key it is dropped and the result is empty.
  EXPECT_EQ(GetTextNumber(en, "Missing", 7), "");
  // A null handle behaves like an absent key and gives A followed by B.
  EXPECT_EQ(GetTextAB(nullptr, "Both", "X", "Y"), "XY");
  // Cuts at the caller's capacity: the text first, then every insertion.
  EXPECT_EQ(GetTextA(en, "Long", "XYZ", 6), "abcdef");
  // The stored text is "abcdef%a". Capacity 7 cuts it to "abcdef%", which holds no complete
  // placeholder, so the argument is not inserted. With 8 the "%a" survives, and the filled
  // "abcdefXYZ" is then cut to "abcdefXY".
  EXPECT_EQ(GetTextA(en, "Long", "XYZ", 7), "abcdef%");
  EXPECT_EQ(GetTextA(en, "Long", "XYZ", 8), "abcdefXY");
  EXPECT_EQ(GetTextA(en, "Long", "XYZ", 9), "abcdefXYZ");
  EXPECT_EQ(GetTextAB(en, "Missing", "abc", "def", 4), "abcd");
  // Without an explicit capacity the limit is kLineCapacity. The result fills it completely, so no
  // place is set aside for a terminator.
  EXPECT_EQ(GetTextA(en, "Long", std::string(600, 'x')).size(), kLineCapacity);
  CloseLanguage(&en);
}

// Codes that differ only in case share one cache entry, and opening it again raises the count and
// returns the same handle. nullopt from LanguageUseCount means that the code is not cached.
TEST_F(LanguageTest, CachesEachCodeOnceWithAUseCount) {
  WriteLanguage("EN", "Hello Hello\n");
  WriteLanguage("DE", "Hello Hallo\n");
  LanguageHandle first = OpenLanguage("Tolvar", "de");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetText(first, "Hello"), "Hallo");
  EXPECT_EQ(LanguageUseCount("DE"), 1u);
  LanguageHandle second = OpenLanguage("Tolvar", "De");
  EXPECT_EQ(second, first);
  EXPECT_EQ(LanguageUseCount("de"), 2u);

  // Closing lowers the count and sets the caller's handle to null only when the entry is dropped.
  // `second` keeps its value here because `first` still uses the entry.
  CloseLanguage(&second);
  EXPECT_EQ(second, first);  // still in use: the handle stays
  EXPECT_EQ(LanguageUseCount("DE"), 1u);
  EXPECT_EQ(GetText(first, "Hello"), "Hallo");
  CloseLanguage(&first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(LanguageUseCount("DE"), std::nullopt);

  // A handle of no cached language changes nothing.
  LanguageHandle none = nullptr;
  CloseLanguage(&none);
  EXPECT_EQ(none, nullptr);
}

TEST_F(LanguageTest, LanguageWithoutFileGetsTheDefaultTextsUnderItsOwnCode) {
  WriteLanguage("EN", "Hello Hello\n");
  WriteLanguage("DE", "Hello Hallo\n");
  LanguageHandle fr = OpenLanguage("Tolvar", "fr");
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(GetText(fr, "Hello"), "Hello");
  EXPECT_EQ(LanguageUseCount("FR"), 1u);
  // The default's file was read for FR, but the texts are stored under FR alone. EN gets no entry
  // of its own.
  EXPECT_EQ(LanguageUseCount("EN"), std::nullopt);

  // The default is looked up when a language is opened, so this change reaches IT, opened next,
  // while `fr` is still open. The fixture's destructor sets it back to EN for the following tests.
  SetDefaultLanguage("DE");
  LanguageHandle it = OpenLanguage("Tolvar", "IT");
  EXPECT_EQ(GetText(it, "Hello"), "Hallo");
  CloseLanguage(&it);
  CloseLanguage(&fr);
  EXPECT_EQ(fr, nullptr);
}

TEST_F(LanguageTest, NothingIsCachedWithoutAReadableKey) {
  EXPECT_EQ(OpenLanguage("Tolvar", "EN"), nullptr);  // no file at all
  WriteLanguage("EN", "# only a comment\n\n   \n");
  EXPECT_EQ(OpenLanguage("Tolvar", "EN"), nullptr);
  // DE has no file and falls back to EN, whose file defines no key, so the fallback gives null as
  // well.
  EXPECT_EQ(OpenLanguage("Tolvar", "DE"), nullptr);
  EXPECT_EQ(LanguageUseCount("EN"), std::nullopt);
  EXPECT_EQ(LanguageUseCount("DE"), std::nullopt);
}

TEST_F(LanguageTest, UnsafeCodesNeverReachAFileName) {
  WriteLanguage("EN", "Hello Hello\n");
  // "<dir>/Tolvar./../EVIL.lng" would name <dir>/../EVIL.lng's sibling: make it exist.
  ASSERT_EQ(mkdir(dir_.File("Tolvar.").c_str(), 0755), 0);
  WriteFile(dir_.File("EVIL.lng"), "Hello Evil\n");
  ASSERT_TRUE(FileExists(dir_.File("Tolvar./../EVIL.lng")));

  // The lower-case spelling belongs here because codes are put into capitals before the file name
  // is built, which would turn it into EVIL. The last code has 34 characters and is refused for
  // its length alone.
  for (const std::string_view code :
       {"/../evil", "/../EVIL", "de de", "", "d.e", "0123456789012345678901234567890123"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(IsSafeLanguageCode(code));
    EXPECT_FALSE(LanguageFileExists("Tolvar", code));
    LanguageHandle handle = OpenLanguage("Tolvar", code);
    // A refused code still opens with the texts of the default language. "Evil" here would mean
    // that the code had been used as part of a path.
    EXPECT_EQ(GetText(handle, "Hello"), "Hello");
    CloseLanguage(&handle);
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_TRUE(IsSafeLanguageCode("EN"));
  // The limit is 31 characters, and the next line checks that 32 is one too many.
  EXPECT_TRUE(IsSafeLanguageCode(std::string(31, 'a')));
  EXPECT_FALSE(IsSafeLanguageCode(std::string(32, 'a')));
}

TEST_F(LanguageTest, FileExistsLooksInTheLanguageDirectory) {
  WriteLanguage("DE", "Hello Hallo\n");
  EXPECT_TRUE(LanguageFileExists("Tolvar", "DE"));
  EXPECT_TRUE(LanguageFileExists("Tolvar", "de"));
  // This asks for the very file and does not fall back to the default language as OpenLanguage
  // does.
  EXPECT_FALSE(LanguageFileExists("Tolvar", "FR"));
  EXPECT_FALSE(LanguageFileExists("Other", "DE"));
}

// Four threads open and close two codes 200 times each, so entries are created, shared and dropped
// while other threads look texts up. DE has no file and takes the EN texts, which is why both
// codes expect the same word.
TEST_F(LanguageTest, OpensAndClosesSafelyFromSeveralThreads) {
  WriteLanguage("EN", "Hello Hello\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        LanguageHandle handle = OpenLanguage("Tolvar", i % 2 == 0 ? "EN" : "DE");
        EXPECT_EQ(GetText(handle, "Hello"), "Hello");
        CloseLanguage(&handle);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Checked after the joins, when each open has been matched by a close. A lost or doubled count
  // would leave an entry behind.
  EXPECT_EQ(LanguageUseCount("EN"), std::nullopt);
  EXPECT_EQ(LanguageUseCount("DE"), std::nullopt);
}

}  // namespace
