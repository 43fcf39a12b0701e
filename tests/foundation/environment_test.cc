/*
 * Checks that GetEnvironmentValue tells an unset variable from an empty one and cuts long values.
 */
#include "foundation/environment.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(EnvironmentTest, CopiesAtMost256CharactersOfTheValue) {
  constexpr const char* kName = "GT_ENVIRONMENT_TEST";
  unsetenv(kName);
  EXPECT_EQ(GetEnvironmentValue(kName), std::nullopt);

  setenv(kName, "", 1);
  EXPECT_EQ(GetEnvironmentValue(kName), "");

  // At 257 characters, the cut after 256 keeps the b and drops the c; asking for 1000 does not
  // raise that limit.
  const std::string value = std::string(255, 'a') + "bc";
  setenv(kName, value.c_str(), 1);
  EXPECT_EQ(GetEnvironmentValue(kName), value.substr(0, 256));
  EXPECT_EQ(GetEnvironmentValue(kName, 1000), value.substr(0, 256));
  EXPECT_EQ(GetEnvironmentValue(kName, 255), value.substr(0, 255));
  EXPECT_EQ(GetEnvironmentValue(kName, 0), "");
  unsetenv(kName);
}

}  // namespace
