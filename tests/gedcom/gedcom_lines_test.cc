#include "gedcom/gedcom_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(GedcomLines, ParseLevel) {
  struct Case {
    std::string line;
    std::uint32_t level;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"1 NAME John /Smith/", 1, "NAME John /Smith/"},
      {"  2   DATE  1850", 2, "DATE  1850"},
      {"0 @I12@ INDI", 0, "@I12@ INDI"},
      {"007 X", 7, "X"},
      {"3", 3, ""},
      {"12BIRT", 12, "BIRT"},
      {"", NoLevel, ""},
      {"   ", NoLevel, ""},
      {"\x1A", NoLevel, "\x1A"},
      {"  NAME x", NoLevel, "NAME x"},
      {"-1 X", NoLevel, "-1 X"},
      // Level numbers too large for 32 bits saturate instead of wrapping into small levels.
      {"4294967294 X", 4294967294u, "X"},
      {"4294967295 X", kMaxLevel, "X"},
      {"4294967297 X", kMaxLevel, "X"},
      {"99999999999999999999999999 X", kMaxLevel, "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    EXPECT_EQ(ParseLevel(&line), c.level);
    EXPECT_EQ(line, c.text);
  }
}

TEST(GedcomLines, MatchTag) {
  struct Case {
    std::string text;
    std::string tag;
    bool matches;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"NAME John /Smith/", "NAME", true, "John /Smith/"},
      {"DATE  1850", "DATE", true, "1850"},
      {"NAME x", "name", true, "x"},
      {"name x", "NAME", true, "x"},
      {"NAMR x", "NAME", false, "NAMR x"},
      {"FAMS @F1@", "FAM", true, "S @F1@"},
      {"FAM", "FAM", true, ""},
      {"FA", "FAM", false, "FA"},
      {"DIVF 1900", "DIV", true, "F 1900"},
      {std::string("BIRT x"), std::string("BIRT\0XYZ", 8), true, "x"},  // the tag ends at a 0
      {"\xE9t\xE9", "\xC9T\xC9", false, "\xE9t\xE9"},                   // only a to z are folded
      {"anything", "", true, "anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.tag);
    std::string text = c.text;
    EXPECT_EQ(MatchTag(&text, c.tag), c.matches);
    EXPECT_EQ(text, c.after);
    EXPECT_EQ(StartsWithTag(c.text, c.tag), c.matches);
  }
}

class GedcomFileTest : public ::testing::Test {
 protected:
  // Opens `text` as a GEDCOM file and reads its first line.
  void Open(std::string_view text) {
    const std::string path = dir_.File("test.ged");
    WriteFile(path, text);
    file_ = OpenBufferedFile(path, true);
    ASSERT_TRUE(IsBufferedFileOpen(file_.get()));
    level_ = ReadGedcomLine(*file_, &line_);
  }

  // The record starting at the current level-0 line: its level-1 lines and their descendants.
  RecordList ReadRecord(bool ansel = false) {
    RecordList tree;
    level_ = ReadConvertedLine(*file_, &line_, ansel);
    ReadSubTree(*file_, &tree, 1, &level_, ansel, &line_);
    return tree;
  }

  TempDir dir_;
  std::unique_ptr<BufferedFile> file_;
  std::uint32_t level_ = NoLevel;
  std::string line_;
};

// The tree as text: each node's text, its children in parentheses, siblings separated by "|";
// a placeholder shows as "_".
std::string Shape(const RecordNode* node) {
  std::string out;
  for (; node != nullptr; node = node->next.get()) {
    if (!out.empty()) out += "|";
    out += node->text.empty() ? "_" : node->text;
    if (node->children) out += "(" + Shape(node->children.get()) + ")";
  }
  return out;
}

TEST_F(GedcomFileTest, RecordTreesFollowTheLevels) {
  Open(
      "0 @I1@ INDI\n1 NAME John /Smith/\n2 GIVN John\n2 SURN Smith\n1 BIRT\n3 DATE 1850\n"
      "1 DEAT\n2 PLAC Here\n3 MAP\n4 LATI N1\n1 SEX M\n0 @F1@ FAM\n1 HUSB @I1@\n0 TRLR\n");
  EXPECT_EQ(level_, 0u);
  EXPECT_EQ(line_, "@I1@ INDI");
  RecordList tree = ReadRecord();
  EXPECT_EQ(Shape(tree.get()),
            "NAME John /Smith/(GIVN John|SURN Smith)|BIRT(_(DATE 1850))|"
            "DEAT(PLAC Here(MAP(LATI N1)))|SEX M");
  EXPECT_EQ(level_, 0u);
  EXPECT_EQ(line_, "@F1@ FAM");
  tree = ReadRecord();
  EXPECT_EQ(Shape(tree.get()), "HUSB @I1@");
  EXPECT_EQ(line_, "TRLR");
  tree = ReadRecord();
  EXPECT_FALSE(RecordExists(tree.get()));
  EXPECT_EQ(level_, NoLevel);
  EXPECT_EQ(line_, std::string(1, kEndOfFileMark));
}

TEST_F(GedcomFileTest, LineWithoutLevelEndsTheRecord) {
  Open("0 @I1@ INDI\n1 NAME A\n2 GIVN A\n\n1 SEX F\n0 TRLR\n");
  RecordList tree = ReadRecord();
  EXPECT_EQ(Shape(tree.get()), "NAME A(GIVN A)");
  EXPECT_EQ(level_, NoLevel);
  EXPECT_EQ(line_, "");
  Open("0 @I1@ INDI\n1 NAME A\ngarbage\n1 SEX F\n");
  tree = ReadRecord();
  EXPECT_EQ(Shape(tree.get()), "NAME A");
  EXPECT_EQ(line_, "garbage");
}

TEST_F(GedcomFileTest, AnselContentIsConverted) {
  Open("0 @I1@ INDI\n1 NAME M\xE8uller /\xE2\x45rdo\xCF/\n0 @\xE8I2@ INDI\n");
  RecordList tree = ReadRecord(true);
  EXPECT_EQ(Shape(tree.get()), "NAME M\xC3\xBCller /\xC3\x89rdo\xC3\x9F/");
  // The level-0 line that ends the record is converted as it is read, like every line.
  EXPECT_EQ(line_,
            "@\xC3\x8F"
            "2@ INDI");
}

TEST_F(GedcomFileTest, DeepLevelsStopAtTheDepthLimit) {
  // A level far beyond the limit builds placeholders down to kMaxTreeDepth and places the line
  // there; a following deeper line becomes its sibling; nothing is lost.
  Open("0 @I1@ INDI\n1 A\n4000000000 DEEP\n99999999999 DEEPER\n2 B\n");
  RecordList tree = ReadRecord();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->text, "A");
  const RecordNode* node = tree->children.get();
  std::uint32_t depth = 2;
  while (node != nullptr && node->text.empty()) {
    // Only the first placeholder has a sibling: B, back at level 2.
    EXPECT_EQ(node->next == nullptr, depth > 2);
    node = node->children.get();
    ++depth;
  }
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(depth, kMaxTreeDepth);
  EXPECT_EQ(Shape(node), "DEEP|DEEPER");
  EXPECT_EQ(Shape(tree->children->next.get()), "B");
  EXPECT_EQ(level_, NoLevel);

  // Lines one level deeper each, past the limit.
  std::string text = "0 @I2@ INDI\n";
  for (std::uint32_t level = 1; level <= kMaxTreeDepth + 5; ++level) {
    text += std::to_string(level) + " L" + std::to_string(level) + "\n";
  }
  Open(text);
  tree = ReadRecord();
  node = tree.get();
  for (std::uint32_t level = 1; level < kMaxTreeDepth; ++level) {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text, "L" + std::to_string(level));
    node = node->children.get();
  }
  std::string deepest;
  for (; node != nullptr; node = node->next.get()) deepest += node->text + " ";
  EXPECT_EQ(deepest, "L128 L129 L130 L131 L132 L133 ");
}

TEST_F(GedcomFileTest, RecordOfAMillionLines) {
  // Built, walked and freed without recursion along the million siblings.
  std::string text = "0 @N1@ NOTE start\n";
  for (int i = 0; i < 500000; ++i) text += "1 CONC x\n2 CONT y\n";
  text += "0 TRLR\n";
  Open(text);
  RecordList tree = ReadRecord();
  std::size_t siblings = 0;
  std::size_t children = 0;
  for (const RecordNode* node = tree.get(); node != nullptr; node = node->next.get()) {
    ++siblings;
    if (node->children) ++children;
  }
  EXPECT_EQ(siblings, 500000u);
  EXPECT_EQ(children, 500000u);
  EXPECT_EQ(line_, "TRLR");
}

TEST_F(GedcomFileTest, ANodeLimitKeepsTheFirstLinesAndReadsPastTheRest) {
  // Placeholders count as nodes; the lines past the limit, deeper ones too, are skipped up to
  // the next record.
  Open("0 @I1@ INDI\n1 NAME A\n3 DATE x\n1 SEX M\n2 NOTE n\n1 BIRT\n0 @I2@ INDI\n1 NAME B\n");
  RecordList tree;
  level_ = ReadConvertedLine(*file_, &line_, false);
  ReadSubTree(*file_, &tree, 1, &level_, false, &line_, 4);
  EXPECT_EQ(Shape(tree.get()), "NAME A(_(DATE x))|SEX M");
  EXPECT_EQ(level_, 0u);
  EXPECT_EQ(line_, "@I2@ INDI");
  tree = ReadRecord();
  EXPECT_EQ(Shape(tree.get()), "NAME B");
}

}  // namespace
