// A test fixture that runs its body in a fresh temporary working directory, where the tools
// make their temporary files.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

class InWorkingDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }

  testing_support::TempDir dir_;
  char saved_[4096] = {};
};
