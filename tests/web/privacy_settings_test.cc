// The privacy settings file: which file a run reads, the values it accepts, and the safe rule
// with one clear line for a file that is not understood.
#include "web/privacy_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "foundation/output_sink.h"
#include "support/test_support.h"
#include "support/working_directory.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Works in a temporary directory with the current year fixed at 2026. The folder "data" is not
// created here, so a test that wants a database file must make it first.
class PrivacySettingsTest : public ::testing::Test {
 protected:
  // Names both candidate files, whether or not they exist. The result is empty when there is
  // neither; problem is filled or cleared by the call.
  std::optional<PrivacyRule> Read(std::string* problem) {
    return ReadPrivacySettings(dir_.File("data/family.privacy"), dir_.File("privacy"), 2026,
                               problem);
  }
  // Replaces the site's file and reads it back. The contents count only while there is no database
  // file, since that one would be taken instead.
  std::optional<PrivacyRule> ReadSite(const std::string& contents, std::string* problem) {
    WriteFile(dir_.File("privacy"), contents);
    return Read(problem);
  }

  TempDir dir_;
};

TEST_F(PrivacySettingsTest, NoFileMeansNoRule) {
  // The text set beforehand proves that the reader clears the string when there is nothing to
  // report.
  std::string problem = "left over";
  EXPECT_FALSE(Read(&problem).has_value());
  EXPECT_EQ(problem, "");
}

TEST_F(PrivacySettingsTest, ValidFiles) {
  struct Case {
    const char* name;
    const char* contents;
    bool livingRule;
    int years;
    bool hideNames;
  };
  // An empty file is not the same as no file: it yields a rule, with livingRule off, 100 years and
  // names shown. In the last row "Privacy.Years x" would be malformed, but it stands behind the
  // end-of-file mark and so causes no problem text.
  const Case cases[] = {
      {"empty file: the defaults", "", false, 100, false},
      {"all three", "Privacy.Living on\nPrivacy.Years 110\nPrivacy.Names hidden\n", true, 110,
       true},
      {"comments, blank lines, indents, CR LF, letter case of values",
       "# site rule\r\n\r\n   Privacy.Living   ON  \r\n\tPrivacy.Names Shown\r\n", true, 100,
       false},
      {"quoted values", "Privacy.Living \"on\"\nPrivacy.Years '80'\n", true, 80, false},
      {"off", "Privacy.Living off\nPrivacy.Years 0\n", false, 0, false},
      {"a later line wins", "Privacy.Living on\nPrivacy.Living off\n", false, 100, false},
      {"nothing after the end-of-file mark", "Privacy.Living on\n\x1A\nPrivacy.Years x\n", true,
       100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    const std::optional<PrivacyRule> rule = ReadSite(c.contents, &problem);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(problem, "");
    EXPECT_EQ(rule->livingRule, c.livingRule);
    EXPECT_EQ(rule->years, c.years);
    EXPECT_EQ(rule->hideNames, c.hideNames);
    // The year comes from the caller's argument, so no file can change it.
    EXPECT_EQ(rule->currentYear, 2026);
  }
}

TEST_F(PrivacySettingsTest, MalformedFilesTurnTheRuleOnAndSayWhereOnce) {
  struct Case {
    const char* name;
    const char* contents;
    const char* problem;  // behind the file name
    int years;
    bool hideNames;
  };
  const Case cases[] = {
      {"misspelt value", "Privacy.Living yes\n",
       ": line 1 \"Privacy.Living yes\" is not understood", 100, false},
      {"a bad line wins over an explicit off", "Privacy.Living off\n# years\nPrivacy.Years ten\n",
       ": line 3 \"Privacy.Years ten\" is not understood", 100, false},
      {"unknown key", "Privacy.Year 50\n", ": line 1 \"Privacy.Year 50\" is not understood", 100,
       false},
      {"key without value", "Privacy.Living\n", ": line 1 \"Privacy.Living\" is not understood",
       100, false},
      {"negative years", "Privacy.Years -5\n", ": line 1 \"Privacy.Years -5\" is not understood",
       100, false},
      {"bad names value hides names", "Privacy.Names hide\nPrivacy.Years 7x\n",
       ": line 1 \"Privacy.Names hide\" is not understood", 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    const std::optional<PrivacyRule> rule = ReadSite(c.contents, &problem);
    ASSERT_TRUE(rule.has_value());
    // Holds for each row, even the one whose file says "Privacy.Living off" before its bad line.
    EXPECT_TRUE(rule->livingRule);
    EXPECT_EQ(rule->years, c.years);
    EXPECT_EQ(rule->hideNames, c.hideNames);
    EXPECT_EQ(problem,
              dir_.File("privacy") + c.problem + "; people presumed living are kept private");
    // The message has to stay on one line, because the run writes it as a single line of its error
    // output.
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

TEST_F(PrivacySettingsTest, TheDatabaseFileWinsOverTheSiteFile) {
  // WriteFile below needs this folder to exist for the database's file.
  ASSERT_EQ(mkdir(dir_.File("data").c_str(), 0755), 0);
  WriteFile(dir_.File("privacy"), "Privacy.Living on\nPrivacy.Names hidden\n");
  WriteFile(dir_.File("data/family.privacy"), "Privacy.Years 50\n");
  std::string problem;
  std::optional<PrivacyRule> rule = Read(&problem);
  ASSERT_TRUE(rule.has_value());
  // Nothing of the site's file is taken: the database's file alone says what holds.
  EXPECT_FALSE(rule->livingRule);
  EXPECT_FALSE(rule->hideNames);
  EXPECT_EQ(rule->years, 50);
  // Another database of the same site reads the site's file.
  rule = ReadPrivacySettings(dir_.File("data/other.privacy"), dir_.File("privacy"), 2026, &problem);
  ASSERT_TRUE(rule.has_value());
  EXPECT_TRUE(rule->livingRule);
  EXPECT_TRUE(rule->hideNames);
  // The folder is passed with its slash, and the parts are simply joined around it.
  EXPECT_EQ(DatabasePrivacyFile("data/", "family"), "data/family.privacy");
}

TEST_F(PrivacySettingsTest, AFileThatCannotBeReadKeepsTheLivingPrivate) {
  // A folder in the file's place: it exists, but no line can be read from it.
  ASSERT_EQ(mkdir(dir_.File("privacy").c_str(), 0755), 0);
  std::string problem;
  // Unreadable must be told apart from missing: a missing file gives no rule at all, as in
  // NoFileMeansNoRule, while one that exists but cannot be read turns the rule on.
  const std::optional<PrivacyRule> rule = Read(&problem);
  ASSERT_TRUE(rule.has_value());
  EXPECT_TRUE(rule->livingRule);
  // No line was read, so the message names the file without a line number.
  EXPECT_EQ(problem,
            dir_.File("privacy") + ": cannot be read; people presumed living are kept private");
}

// The run's reading: the site's file is the one in the working directory.
class PrivacyRunTest : public InWorkingDirectory {};

TEST_F(PrivacyRunTest, TheRunWritesTheProblemBehindTheProgramName) {
  // The name is relative to the working directory, which is why the message below says "privacy"
  // without a path.
  WriteFile("privacy", "Privacy.Living maybe\n");
  std::string errors;
  {
    OutputSink sink(&errors);
    const std::optional<PrivacyRule> rule =
        ReadRunPrivacySettings("Tolvar", "data/", "family", 2026, sink);
    ASSERT_TRUE(rule.has_value());
    EXPECT_TRUE(rule->livingRule);
    // Finish must succeed before errors is compared, so that the whole message has arrived in the
    // string.
    EXPECT_TRUE(sink.Finish());
  }
  // The program name in front and the CR LF at the end are added by the run's reading; the problem
  // text from ReadPrivacySettings has neither.
  EXPECT_EQ(errors,
            "Tolvar: privacy: line 1 \"Privacy.Living maybe\" is not understood; people presumed "
            "living are kept private\r\n");
}

}  // namespace
