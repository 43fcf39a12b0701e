/*
 * Checks that doubled @ signs in GEDCOM lines are decoded in place, first in single lines, then
 * through a whole record tree. The flag given to both functions picks the rule: true undoes only a
 * pair that opens the value, false undoes pairs anywhere in it.
 */
#include "gedcom/escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Escapes, ValuesAreDecodedAsTheVersionWritesThem) {
  struct Case {
    const char* name;
    std::string text;
    std::string gedcom7;
    std::string gedcom55;
  };
  // With false, pairs are taken left to right without overlap, so a@@@b becomes a@@b and @@@@
  // becomes @@; with true, @@@@ loses one sign and gives @@@.
  const std::vector<Case> cases = {
      {"leading escape", "NOTE @@home", "NOTE @home", "NOTE @home"},
      {"inner @@ is an escape in 5.5 only", "NOTE me@@home", "NOTE me@@home", "NOTE me@home"},
      {"both", "NOTE @@a@@b", "NOTE @a@@b", "NOTE @a@b"},
      {"four signs", "NOTE @@@@", "NOTE @@@", "NOTE @@"},
      {"three signs", "NOTE a@@@b", "NOTE a@@@b", "NOTE a@@b"},
      {"pointer unchanged", "FAMC @F1@", "FAMC @F1@", "FAMC @F1@"},
      {"void pointer unchanged", "CHIL @VOID@", "CHIL @VOID@", "CHIL @VOID@"},
      {"several blanks after the tag", "NOTE   @@x", "NOTE   @x", "NOTE   @x"},
      {"@@ in the tag is no escape", "_X@@ @@y", "_X@@ @y", "_X@@ @y"},
      {"no value", "NOTE@@", "NOTE@@", "NOTE@@"},
      {"blanks only", "NOTE   ", "NOTE   ", "NOTE   "},
      {"nothing to do", "NAME John /Smith/", "NAME John /Smith/", "NAME John /Smith/"},
      {"single sign at the end", "NOTE a@", "NOTE a@", "NOTE a@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Decoding overwrites its argument, so each rule needs its own copy of the input.
    std::string seven = c.text;
    DecodeValueEscapes(&seven, true);
    EXPECT_EQ(seven, c.gedcom7);
    std::string five = c.text;
    DecodeValueEscapes(&five, false);
    EXPECT_EQ(five, c.gedcom55);
  }
}

TEST(Escapes, EveryLineOfATreeIsDecoded) {
  RecordList tree = NewRecordNode("NOTE @@a");
  tree->children = NewRecordNode("CONT @@b");
  tree->children->children = NewRecordNode("CONT @@c");
  // An inner pair must survive under true; the false rule would turn it into x@d.
  tree->children->next = NewRecordNode("CONT x@@d");
  tree->next = NewRecordNode("NAME @@e");
  DecodeTreeEscapes(tree.get(), true);
  EXPECT_EQ(tree->text, "NOTE @a");
  EXPECT_EQ(tree->children->text, "CONT @b");
  EXPECT_EQ(tree->children->children->text, "CONT @c");
  EXPECT_EQ(tree->children->next->text, "CONT x@@d");
  EXPECT_EQ(tree->next->text, "NAME @e");
  DecodeTreeEscapes(nullptr, false);  // the empty list
}

}  // namespace
