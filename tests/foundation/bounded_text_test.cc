/*
 * Checks that cutting and appending stop at the given capacity: 24 characters become 23 under
 * kIdentifierCapacity, 22 and 23 stay whole, and a full string takes nothing more.
 */
#include "foundation/bounded_text.h"

#include <gtest/gtest.h>

TEST(BoundedText, CutsAtCapacityOnly) {
  const std::string text(24, 'x');
  EXPECT_EQ(CutToCapacity(text, kIdentifierCapacity).size(), 23u);
  EXPECT_EQ(CutToCapacity(text.substr(0, 22), kIdentifierCapacity).size(), 22u);
  EXPECT_EQ(CutToCapacity(text.substr(0, 23), kIdentifierCapacity).size(), 23u);

  std::string grown = "abc";
  AppendWithinCapacity(grown, "defg", 5);
  EXPECT_EQ(grown, "abcde");
  AppendWithinCapacity(grown, "h", 5);
  EXPECT_EQ(grown, "abcde");
  CutInPlace(grown, 2);
  EXPECT_EQ(grown, "ab");
}
