/*
 * Checks arithmetic on wide file positions whose results may not fit a card, and the conversion of
 * numbers to plain text and to fixed-width fields.
 */
#include "foundation/wide_number.h"

#include <gtest/gtest.h>

TEST(WideNumber, DifferencesAndQuotientsMarkOverflow) {
  // The difference is 4294967298, which needs more than 32 bits.
  EXPECT_EQ(DiffToCard((FilePos{1} << 32) + 5, 3), kCardOverflow);
  EXPECT_EQ(DiffToCard(10, 3), 7u);
  EXPECT_EQ(DivToCard(FilePos{1} << 40, 31), kCardOverflow);
  EXPECT_EQ(DivToCard(3100, 31), 100u);
}

TEST(WideNumber, NumberText) {
  EXPECT_EQ(CardToText(0), "0");
  // The second argument limits the digits, counted from the left.
  EXPECT_EQ(CardToText(987, 2), "98");
  EXPECT_EQ(CardToText(18446744073709551615ull), "18446744073709551615");
}

TEST(WideNumber, FieldsAreRightJustifiedWithOverflowMark) {
  struct Case {
    std::uint32_t n;
    std::size_t width;
    const char* expected;
  };
  const Case cases[] = {
      {345, 5, "  345"},
      {345, 3, "345"},
      {345, 2, "*5"},
      {345, 1, "*"},
      {0, 4, "   0"},
      {7, 0, ""},
      {4294967295u, 10, "4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " width " + std::to_string(c.width));
    EXPECT_EQ(CardToField(c.n, c.width), c.expected);
  }
  // 2^40 is 1099511627776; the mark takes one of the six places and the last five digits fill the
  // rest.
  EXPECT_EQ(PosToField(FilePos{1} << 40, 6), "*27776");
}
