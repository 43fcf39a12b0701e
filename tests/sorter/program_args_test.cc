/*
 * Checks how the sorter takes its file name from the command line: the first argument loses its
 * trailing blanks and is cut at kLineCapacity, and a name without a dot gets ".GED".
 */
#include "sorter/program_args.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/bounded_text.h"

namespace {

TEST(GetProgramArgument, ReadsTheFirstArgumentWithoutTrailingBlanks) {
  struct Case {
    std::vector<const char*> argv;
    std::string expected;
  };
  // Ten characters over the limit; the result must be exactly the first kLineCapacity of them.
  const std::string longArgument(kLineCapacity + 10, 'x');
  const Case cases[] = {
      {{"Ordwin"}, ""},
      {{"Ordwin", ""}, ""},
      {{"Ordwin", "family"}, "family"},
      {{"Ordwin", "family   "}, "family"},
      {{"Ordwin", "  family  "}, "  family"},
      {{"Ordwin", " "}, " "},  // the first character is never removed
      {{"Ordwin", "one", "two"}, "one"},
      {{"Ordwin", longArgument.c_str()}, std::string(kLineCapacity, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    EXPECT_EQ(GetProgramArgument(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
  }
}

// The dot is looked for in the whole path, so the ".." of a parent directory already keeps the
// ending away.
TEST(CompleteFileName, AppendsGedOnlyWithoutAnyDot) {
  EXPECT_EQ(CompleteFileName("family"), "family.GED");
  EXPECT_EQ(CompleteFileName("family.ged"), "family.ged");
  EXPECT_EQ(CompleteFileName("..\\data\\family"), "..\\data\\family");
  EXPECT_EQ(CompleteFileName("data/family"), "data/family.GED");
}

}  // namespace
