#include "localisation/language_choice.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "localisation/language.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

class LanguageChoiceTest : public ::testing::Test {
 protected:
  LanguageChoiceTest() {
    SetLanguageDirectory(dir_.Path());
    WriteFile(dir_.File("Tolvar.EN.lng"), "Hello Hello\n");
    WriteFile(dir_.File("Tolvar.FR.lng"), "Hello Bonjour\n");
  }
  ~LanguageChoiceTest() override {
    SetLanguageDirectory("");
    unsetenv("HTTP_ACCEPT_LANGUAGE");
  }

  TempDir dir_;
};

TEST_F(LanguageChoiceTest, TakesTheFirstCandidateWithAFile) {
  const std::string long31(31, 'x');
  const std::string long32(32, 'y');
  WriteFile(dir_.File("Tolvar." + long31 + ".lng"), "Hello Long\n");
  WriteFile(dir_.File("Tolvar." + long32 + ".lng"), "Hello Longer\n");
  // "<dir>/Tolvar./../FR.lng" exists: a candidate "/../FR" must still not be taken.
  ASSERT_EQ(mkdir(dir_.File("Tolvar.").c_str(), 0755), 0);
  WriteFile(dir_.File("FR.lng"), "Hello Evil\n");

  const struct {
    std::string value;
    std::string code;
  } cases[] = {
      {"fr-CH,en", "fr"},  // the sub-tag is dropped before the file test
      {"FR-ch", "FR"},     // the code as written
      {"de,EN", "EN"},     // from the list, not the fallback
      {"de;q=0.9,fr;q=0.8", "fr"},
      {"en;q=0.1,fr", "en"},  // the order decides, not the quality values
      {"de, fr", "en"},       // " fr" begins with a blank: no file
      {"de,fr", "fr"},
      {"", "en"},
      {",", "en"},
      {",,fr", "fr"},
      {"*,fr", "fr"},
      {"de-fr,fr", "fr"},  // "-fr" belongs to the first entry
      {"/../FR,de", "en"},
      {"..,fr", "fr"},
      {long32 + ",de", "en"},  // too long for a code: skipped
      {long31 + ",fr", long31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ChooseLanguageCode(c.value), c.code);
  }
  EXPECT_EQ(ChooseLanguageCode(std::nullopt), "en");
}

TEST_F(LanguageChoiceTest, CgiFormReadsTheFirst256CharactersOfTheVariable) {
  std::string code = "unchanged";
  LanguageHandle handle = ChooseLanguage(&code);
  EXPECT_EQ(code, "en");
  EXPECT_EQ(GetText(handle, "Hello"), "Hello");
  CloseLanguage(&handle);

  setenv("HTTP_ACCEPT_LANGUAGE", "fr-CH, en;q=0.5", 1);
  handle = ChooseLanguage(&code);
  EXPECT_EQ(code, "fr");
  EXPECT_EQ(GetText(handle, "Hello"), "Bonjour");
  CloseLanguage(&handle);

  // "fr" stands from character 257 on: beyond what the CGI form reads.
  setenv("HTTP_ACCEPT_LANGUAGE", (std::string(255, 'x') + ",fr").c_str(), 1);
  handle = ChooseLanguage(&code);
  EXPECT_EQ(code, "en");
  EXPECT_EQ(GetText(handle, "Hello"), "Hello");
  CloseLanguage(&handle);
}

TEST_F(LanguageChoiceTest, GeneratorFormReadsItsOwnEnvironment) {
  LanguageHandle handle = ChooseLanguage();
  EXPECT_EQ(GetText(handle, "Hello"), "Hello");
  CloseLanguage(&handle);

  setenv("HTTP_ACCEPT_LANGUAGE", (std::string(255, 'x') + ",fr").c_str(), 1);
  handle = ChooseLanguage();
  EXPECT_EQ(GetText(handle, "Hello"), "Bonjour");
  CloseLanguage(&handle);
  EXPECT_EQ(LanguageUseCount("FR"), std::nullopt);
}

TEST_F(LanguageChoiceTest, NoLanguageAtAllGivesNoHandle) {
  SetLanguageDirectory(dir_.File("missing"));
  std::string code;
  LanguageHandle handle = ChooseLanguage(&code);
  EXPECT_EQ(code, "en");
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(GetTextA(handle, "Hello", "X"), "X");
}

}  // namespace
