#include "gedcom/record_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/bounded_text.h"

namespace {

// Builds a list from lines "<depth> <text>" with depth 1 for the list's own nodes.
RecordList Build(const std::vector<std::pair<int, std::string>>& lines) {
  RecordList list;
  std::vector<RecordList*> appendAt = {nullptr, &list};
  for (const auto& [depth, text] : lines) {
    appendAt.resize(static_cast<std::size_t>(depth) + 1);
    RecordList& slot = *appendAt[static_cast<std::size_t>(depth)];
    slot = std::make_unique<RecordNode>(text);
    appendAt[static_cast<std::size_t>(depth)] = &slot->next;
    appendAt.push_back(&slot->children);
  }
  return list;
}

std::string Dump(const RecordNode* list, std::uint32_t indent = 1) {
  std::string out;
  OutputSink sink(&out);
  WriteRawTree(sink, list, indent);
  EXPECT_TRUE(sink.Finish());
  return out;
}

std::string Nbsp(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "&nbsp;";
  return out;
}

TEST(RecordTree, NodeTextIsCutToALine) {
  const RecordNode node(std::string(kLineCapacity + 1, 'x'));
  EXPECT_EQ(node.text, std::string(kLineCapacity, 'x'));
}

TEST(RecordTree, TakeSubRecordTakesTheFirstMatchInListOrder) {
  RecordList list = Build({{1, "BIRT"},
                           {2, "DATE 1850"},
                           {1, "NAME x"},
                           {1, "birt  2"},
                           {2, "PLAC y"},
                           {1, "BIRTH 3"}});
  std::string text;
  RecordList children;
  ASSERT_TRUE(TakeSubRecord("BIRT", &list, &text, &children));
  EXPECT_EQ(text, "");
  EXPECT_EQ(Dump(children.get(), 0), "<br>DATE 1850\r\n");
  ASSERT_TRUE(TakeSubRecord("BIRT", &list, &text, &children));
  EXPECT_EQ(text, "2");
  EXPECT_EQ(Dump(children.get(), 0), "<br>PLAC y\r\n");
  ASSERT_TRUE(TakeSubRecord("BIRT", &list, &text, &children));
  EXPECT_EQ(text, "H 3");  // a prefix match, as for every tag
  EXPECT_FALSE(RecordExists(children.get()));
  children = Build({{1, "stale"}});
  EXPECT_FALSE(TakeSubRecord("BIRT", &list, &text, &children));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(RecordExists(children.get()));
  EXPECT_EQ(Dump(list.get(), 0), "<br>NAME x\r\n");
  // Only the list's own nodes are looked at, never their children.
  list = Build({{1, "EVEN"}, {2, "DATE 1"}});
  EXPECT_FALSE(TakeSubRecordText("DATE", &list, &text));
  EXPECT_TRUE(TakeSubRecordText("EVEN", &list, &text));
  EXPECT_FALSE(RecordExists(list.get()));
}

TEST(RecordTree, TakeEitherSubRecordSaysWhichTagMatched) {
  RecordList list = Build({{1, "NAME a"}, {1, "WIFE @I2@"}, {1, "HUSB @I1@"}});
  std::string text;
  RecordList children;
  int which = -1;
  ASSERT_TRUE(TakeEitherSubRecord("HUSB", "WIFE", &list, &text, &children, &which));
  EXPECT_EQ(which, 2);
  EXPECT_EQ(text, "@I2@");
  ASSERT_TRUE(TakeEitherSubRecord("HUSB", "WIFE", &list, &text, &children, &which));
  EXPECT_EQ(which, 1);
  EXPECT_EQ(text, "@I1@");
  EXPECT_FALSE(TakeEitherSubRecord("HUSB", "WIFE", &list, &text, &children, &which));
  EXPECT_EQ(which, 0);
  EXPECT_EQ(text, "");
  // A node that matches both tags counts for the first.
  list = Build({{1, "DIVF 1900"}});
  ASSERT_TRUE(TakeEitherSubRecord("DIV", "DIVF", &list, &text, &children, &which));
  EXPECT_EQ(which, 1);
  EXPECT_EQ(text, "F 1900");
}

TEST(RecordTree, FindSubRecordLeavesTheListAlone) {
  const RecordList list = Build({{1, "NAME a"}, {1, "FAMC @F1@"}, {2, "PEDI birth"}, {3, "X"}});
  const std::string before = Dump(list.get());
  std::string text;
  RecordList copy;
  ASSERT_TRUE(FindSubRecord("FAMC", list.get(), &text, &copy));
  EXPECT_EQ(text, "@F1@");
  EXPECT_EQ(Dump(copy.get(), 0), "<br>PEDI birth\r\n<br>&nbsp;&nbsp;&nbsp;&nbsp;X\r\n");
  ASSERT_NE(copy.get(), list->next->children.get());
  copy->text = "changed";
  EXPECT_EQ(Dump(list.get()), before);
  ASSERT_TRUE(FindSubRecordText("NAME", list.get(), &text));
  EXPECT_EQ(text, "a");
  EXPECT_FALSE(FindSubRecord("SEX", list.get(), &text, &copy));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(RecordExists(copy.get()));
  EXPECT_FALSE(FindSubRecordText("SEX", list.get(), &text));
  EXPECT_EQ(Dump(list.get()), before);
}

TEST(RecordTree, TakeContinuationLooksOnlyAtTheFirstNode) {
  RecordList list = Build({{1, "CONC abc"},
                           {1, "CONT"},
                           {2, "_X child"},
                           {1, "cont def"},
                           {1, "NOTE x"},
                           {1, "CONT later"}});
  std::string text;
  bool isCont = true;
  std::string collected;
  while (TakeContinuation(&list, &text, &isCont)) collected += (isCont ? "\n" : "") + text;
  EXPECT_EQ(collected, "abc\n\ndef");
  EXPECT_FALSE(isCont);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Dump(list.get(), 0), "<br>NOTE x\r\n<br>CONT later\r\n");
  RecordList empty;
  EXPECT_FALSE(TakeContinuation(&empty, &text, &isCont));
}

TEST(RecordTree, RemoveIgnorable) {
  RecordList list = Build({{1, "_UID 1234"},
                           {2, "X"},
                           {1, "REFN 7"},
                           {2, "_TYPE kept"},
                           {1, "_MARNM Smith"},
                           {1, "RIN 123"},
                           {1, "rin 5"},
                           {1, "NAME a"},
                           {1, "_"}});
  RemoveIgnorable(&list);
  EXPECT_EQ(Dump(list.get(), 0),
            "<br>REFN 7\r\n<br>&nbsp;&nbsp;&nbsp;&nbsp;_TYPE kept\r\n"
            "<br>NAME a\r\n");
  EXPECT_TRUE(IsIgnorable("_UID"));
  EXPECT_TRUE(IsIgnorable("RIN"));
  EXPECT_FALSE(IsIgnorable("REFN 7"));
  EXPECT_FALSE(IsIgnorable(" _UID"));
  EXPECT_FALSE(IsIgnorable(""));
}

TEST(RecordTree, WriteRawTreeIndentsByLevel) {
  const RecordList list = Build({{1, "BIRT"}, {2, "DATE 1850"}, {1, ""}, {2, "PLAC x"}});
  EXPECT_EQ(Dump(list.get(), 1), "<br>" + Nbsp(4) + "BIRT\r\n<br>" + Nbsp(8) + "DATE 1850\r\n" +
                                     "<br>" + Nbsp(4) + "\r\n<br>" + Nbsp(8) + "PLAC x\r\n");
  EXPECT_EQ(Dump(nullptr), "");
}

TEST(RecordTree, CopyTreeCopiesTheNodeAndEverythingAfterIt) {
  const RecordList list =
      Build({{1, "A"}, {2, "A1"}, {3, "A11"}, {2, "A2"}, {1, "B"}, {1, "C"}, {2, "C1"}});
  const RecordList copy = CopyTree(list.get());
  EXPECT_EQ(Dump(copy.get()), Dump(list.get()));
  const RecordList tail = CopyTree(list->next.get());
  EXPECT_EQ(Dump(tail.get(), 0), "<br>B\r\n<br>C\r\n<br>&nbsp;&nbsp;&nbsp;&nbsp;C1\r\n");
  EXPECT_FALSE(RecordExists(CopyTree(nullptr).get()));
}

// The number of lines WriteRawTree writes for `list`.
std::size_t DumpedLines(const RecordNode* list) {
  std::string out;
  OutputSink sink(&out);
  WriteRawTree(sink, list, 0);
  EXPECT_TRUE(sink.Finish());
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = out.find("<br>", at)) != std::string::npos; ++at) ++lines;
  return lines;
}

// A chain of `count` nodes, each the only child of the one before.
RecordList DeepChain(int count) {
  RecordList deep = std::make_unique<RecordNode>("D");
  RecordNode* node = deep.get();
  for (int i = 1; i < count; ++i) {
    node->children = std::make_unique<RecordNode>("D");
    node = node->children.get();
  }
  return deep;
}

TEST(RecordTree, HugeTreesDoNotExhaustTheStack) {
  constexpr int kCount = 1000000;
  RecordList wide;
  RecordList* link = &wide;
  for (int i = 0; i < kCount; ++i) {
    *link = std::make_unique<RecordNode>("CONT x");
    link = &(*link)->next;
  }
  RecordList deep = DeepChain(kCount);
  for (RecordList* tree : {&wide, &deep}) {
    RecordList copy = CopyTree(tree->get());
    std::size_t nodes = 0;
    for (const RecordNode* node = copy.get(); node != nullptr;
         node = node->next ? node->next.get() : node->children.get()) {
      ++nodes;
    }
    EXPECT_EQ(nodes, static_cast<std::size_t>(kCount));
    FreeTree(&copy);
    EXPECT_FALSE(RecordExists(copy.get()));
  }
  // A dump grows with the square of the depth, so the deep case is the deepest the reader builds.
  EXPECT_EQ(DumpedLines(wide.get()), static_cast<std::size_t>(kCount));
  const RecordList deepest = DeepChain(128);
  EXPECT_EQ(DumpedLines(deepest.get()), 128u);
  // The originals are freed by their destructors, again without recursion.
}

}  // namespace
