// The site's privacy settings as both web programs read them: the database's file winning over
// the site's, and a settings file that is not understood, reported on standard error (the web
// server's error log) while the living stay private.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Lucy is living (born 1995, no death); John is long dead.
const std::string kFamily =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 DATE 1850\n2 PLAC York\n1 DEAT\n2 DATE 1921\n"
    "0 @I2@ INDI\n1 NAME Lucy /Now/\n1 BIRT\n2 DATE 3 MAY 1995\n2 PLAC Leeds\n"
    "0 TRLR\n";

// The test framework builds a new fixture for each test, so every test starts with a site that has
// a database but no settings file, and a file written by one test cannot reach another.
class PrivacyRun : public ::testing::Test {
 protected:
  PrivacyRun() {
    mkdir(site_.File("data").c_str(), 0755);
    WriteFile(site_.File("data/family.GED"), kFamily);
  }

  // Runs the web program in the site directory with the query passed through the environment, as a
  // web server would. The language is fixed to English so that the texts compared do not depend on
  // who runs the tests.
  ProgramResult Tolvar(const std::string& query) {
    ProgramRun run;
    run.program = TOLVAR_PATH;
    run.workingDirectory = site_.Path();
    run.environment["HTTP_ACCEPT_LANGUAGE"] = "en";
    run.environment["QUERY_STRING"] = query;
    return RunProgram(run);
  }

  TempDir site_;
};

TEST_F(PrivacyRun, TheDatabaseFileWinsOverTheSiteFile) {
  // No file: the design's page, Lucy in full.
  EXPECT_NE(Tolvar("D=family&P=I2").standardOutput.find("Leeds"), std::string::npos);

  WriteFile(site_.File("privacy"), "Privacy.Living on\n");
  ProgramResult result = Tolvar("D=family&V=E");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  // The living person loses her dates but keeps her name, while both years of the dead man still
  // show: the setting picks people, not kinds of facts.
  EXPECT_EQ(result.standardOutput.find("1995"), std::string::npos);
  EXPECT_NE(result.standardOutput.find("Lucy Now"), std::string::npos);
  EXPECT_NE(result.standardOutput.find("1850 - 1921"), std::string::npos);
  result = Tolvar("D=family&P=I2");
  EXPECT_EQ(result.standardOutput.find("Leeds"), std::string::npos);

  // The site's file still says on, so the place coming back shows that the database's file
  // decides. The query spells the name in capitals, which must lead to the same database and
  // settings file.
  WriteFile(site_.File("data/family.privacy"), "Privacy.Living off\n");
  result = Tolvar("D=FAMILY&P=I2");
  EXPECT_EQ(result.standardError, "");
  EXPECT_NE(result.standardOutput.find("Leeds"), std::string::npos);
}

TEST_F(PrivacyRun, AMalformedFileIsReportedOnceAndKeepsTheLivingPrivate) {
  WriteFile(site_.File("privacy"), "# rule\nPrivacy.Living no\nPrivacy.Names hidden\n");
  const ProgramResult result = Tolvar("D=family&P=I2");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError,
            "Tolvar: privacy: line 2 \"Privacy.Living no\" is not understood; people presumed "
            "living are kept private\r\n");
  EXPECT_EQ(result.standardOutput.find("Leeds"), std::string::npos);
  // Stricter than "Privacy.Living on", under which the name stays visible: here even the name is
  // replaced.
  EXPECT_EQ(result.standardOutput.find("Lucy"), std::string::npos);
  EXPECT_NE(result.standardOutput.find("<h2>Private person</h2>"), std::string::npos);
}

TEST_F(PrivacyRun, TheGeneratorReadsTheDatabaseFile) {
  // The generator reads the GEDCOM file from its working directory but the settings from data/, so
  // the family is written a second time beside the fixture's copy.
  WriteFile(site_.File("family.GED"), kFamily);
  WriteFile(site_.File("data/family.privacy"), "Privacy.Living on\n");
  ProgramRun run;
  run.program = VESMARK_PATH;
  run.arguments = {"family"};
  run.workingDirectory = site_.Path();
  run.environment["HTTP_ACCEPT_LANGUAGE"] = "en";
  const ProgramResult result = RunProgram(run);
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  const std::optional<std::string> page = testing_support::ReadFile(site_.File("family.html"));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->find("Leeds"), std::string::npos);
  EXPECT_EQ(page->find("1995"), std::string::npos);
  EXPECT_NE(page->find("<h2>Lucy Now</h2>"), std::string::npos);
  // York is the dead man's birth place, so it shows that places are withheld for the living only.
  EXPECT_NE(page->find("York"), std::string::npos);
}

}  // namespace
