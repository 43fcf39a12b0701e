// A test fixture with a fresh temporary data directory that databases are opened from, for the
// tests of everything that opens databases by name. Open databases are closed after each test and
// the data directory set back to the programs' default.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "gedcom/database.h"
#include "support/test_support.h"

class InDataDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("data"));
    SetDataDirectory(dir_.File("data") + "/");
  }
  void TearDown() override {
    CloseAllDatabases();
    SetDataDirectory("data/");
  }

  // Writes data/<name>.GED with `lines` and opens it (a failure to open fails the test).
  GedcomDatabase* Database(const std::string& name, std::string_view lines) {
    testing_support::WriteFile(dir_.File("data/" + name + ".GED"), lines);
    GedcomDatabase* db = nullptr;
    EXPECT_TRUE(OpenDatabase(name, &db)) << name;
    return db;
  }

  testing_support::TempDir dir_;
};
