/*
 * Checks that ProgramDirectory gives a path without a trailing slash, in which an executable named
 * foundation_test exists.
 */
#include "foundation/process_info.h"

#include <unistd.h>

#include <gtest/gtest.h>

TEST(ProcessInfo, ProgramDirectoryHoldsTheRunningExecutable) {
  const std::string directory = ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_NE(directory.back(), '/');
  EXPECT_EQ(access((directory + "/foundation_test").c_str(), X_OK), 0) << directory;
}
