/*
 * Exercises the record tree, in which each node owns its next sibling and its first child. Build
 * turns depth-marked lines into such a tree and Dump turns a tree back into text, so most cases
 * compare structure as strings. The Take functions remove the matching node from the list they are
 * given, which is why repeated calls walk through the matches, while the Find functions leave the
 * list as it was. The last case uses trees too large for any function that recurses once per node.
 */
#include "gedcom/record_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/bounded_text.h"

namespace {

// Builds a list from lines "<depth> <text>" with depth 1 for the list's own nodes.
RecordList Build(const std::vector<std::pair<int, std::string>>& lines) {
  RecordList list;
  // appendAt[d] is the empty link where the next node of depth d goes; index 0 is unused. A line
  // may be at most one deeper than the line before it, otherwise resize() below fills in a null
  // link. After {1, A}, {2, B} it holds null, A's next, B's next and B's children; a following {1,
  // C} shrinks it to two entries and lands in A's next.
  std::vector<RecordList*> appendAt = {nullptr, &list};
  for (const auto& [depth, text] : lines) {
    appendAt.resize(static_cast<std::size_t>(depth) + 1);
    RecordList& slot = *appendAt[static_cast<std::size_t>(depth)];
    slot = std::make_unique<RecordNode>(text);
    // `slot` refers to a link inside the tree, not to an element of the vector, so it stays valid
    // when push_back reallocates.
    appendAt[static_cast<std::size_t>(depth)] = &slot->next;
    appendAt.push_back(&slot->children);
  }
  return list;
}

// The tree as text, one line a node: "<br>", 4 x (indent + depth) "&nbsp;", the text, CR LF (the
// form the pages show it in; the tests here compare structure).
std::string Dump(const RecordNode* list, std::uint32_t indent = 1) {
  std::string out;
  std::vector<std::pair<const RecordNode*, std::uint32_t>> pending;
  if (list != nullptr) pending.emplace_back(list, indent);
  while (!pending.empty()) {
    // The pair is copied out, since pop_back destroys the element.
    auto [node, depth] = pending.back();
    pending.pop_back();
    out += "<br>";
    for (std::uint32_t i = 0; i < 4 * depth; ++i) out += "&nbsp;";
    out += node->text + "\r\n";
    // The sibling is pushed before the children, so the children are popped first and the output
    // keeps file order.
    if (node->next) pending.emplace_back(node->next.get(), depth);
    if (node->children) pending.emplace_back(node->children.get(), depth + 1);
  }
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
  // Case is ignored and both blanks behind the tag are dropped, so "birt  2" gives "2".
  EXPECT_EQ(text, "2");
  EXPECT_EQ(Dump(children.get(), 0), "<br>PLAC y\r\n");
  ASSERT_TRUE(TakeSubRecord("BIRT", &list, &text, &children));
  EXPECT_EQ(text, "H 3");  // a prefix match, as for every tag
  EXPECT_FALSE(RecordExists(children.get()));
  // A failed take must clear what the caller passed in, hence the leftover content here.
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
  // List order decides, not argument order: WIFE stands before HUSB in the list, so the second tag
  // is reported first.
  EXPECT_EQ(which, 2);
  EXPECT_EQ(text, "@I2@");
  ASSERT_TRUE(TakeEitherSubRecord("HUSB", "WIFE", &list, &text, &children, &which));
  EXPECT_EQ(which, 1);
  EXPECT_EQ(text, "@I1@");
  EXPECT_FALSE(TakeEitherSubRecord("HUSB", "WIFE", &list, &text, &children, &which));
  // 0 means that neither tag matched.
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
  // The copy has nodes of its own, so the change below must not show in the list.
  ASSERT_NE(copy.get(), list->next->children.get());
  copy->text = "changed";
  EXPECT_EQ(Dump(list.get()), before);
  ASSERT_TRUE(FindSubRecordText("NAME", list.get(), &text));
  EXPECT_EQ(text, "a");
  // The lending finder gives the node in the list itself.
  EXPECT_EQ(FindSubRecordNode("famc", list.get(), &text), list->next.get());
  EXPECT_EQ(text, "@F1@");
  EXPECT_EQ(FindSubRecordNode("SEX", list.get(), &text), nullptr);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(FindSubRecord("SEX", list.get(), &text, &copy));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(RecordExists(copy.get()));
  EXPECT_FALSE(FindSubRecordText("SEX", list.get(), &text));
  EXPECT_EQ(Dump(list.get()), before);
}

TEST(RecordTree, TakeContinuationLooksOnlyAtTheFirstNode) {
  const auto build = [] {
    return Build({{1, "CONC abc"},
                  {1, "CONT"},
                  {2, "_X child"},
                  {1, "cont   def"},
                  {1, "NOTE x"},
                  {1, "CONT later"}});
  };
  RecordList list = build();
  std::string text;
  bool isCont = true;
  std::string collected;
  while (TakeContinuation(&list, &text, &isCont)) collected += (isCont ? "\n" : "") + text;
  // "abc" comes from CONC without a break, the empty CONT adds one line feed, and the last adds
  // another and "def". The child _X goes away with its CONT line.
  EXPECT_EQ(collected, "abc\n\ndef");
  // The failing call that ended the loop also reset isCont and text.
  EXPECT_FALSE(isCont);
  EXPECT_EQ(text, "");
  // NOTE ends the run, so the CONT behind it stays in the list.
  EXPECT_EQ(Dump(list.get(), 0), "<br>NOTE x\r\n<br>CONT later\r\n");
  RecordList empty;
  EXPECT_FALSE(TakeContinuation(&empty, &text, &isCont));

  // AppendContinuationLine takes the same lines, each value appended behind the separator for a
  // CONT line; the text it appends to keeps what it held.
  list = build();
  std::string appended = "start";
  while (AppendContinuationLine(&list, "|", &appended)) continue;
  EXPECT_EQ(appended, "startabc||def");
  EXPECT_EQ(Dump(list.get(), 0), "<br>NOTE x\r\n<br>CONT later\r\n");
  EXPECT_FALSE(AppendContinuationLine(&empty, "|", &appended));
  // Unlike TakeContinuation, which clears its text on failure, a failed append leaves the text
  // alone.
  EXPECT_EQ(appended, "startabc||def");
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
  // Only the list's own nodes are tested: _UID goes together with its child X, but _TYPE stays
  // below REFN. Neighbouring matches and a match at the end of the list are removed too.
  EXPECT_EQ(Dump(list.get(), 0),
            "<br>REFN 7\r\n<br>&nbsp;&nbsp;&nbsp;&nbsp;_TYPE kept\r\n"
            "<br>NAME a\r\n");
  EXPECT_TRUE(IsIgnorable("_UID"));
  EXPECT_TRUE(IsIgnorable("RIN"));
  EXPECT_FALSE(IsIgnorable("REFN 7"));
  // The tag must start at the first character; a leading blank is not skipped.
  EXPECT_FALSE(IsIgnorable(" _UID"));
  EXPECT_FALSE(IsIgnorable(""));
}

TEST(RecordTree, CopyTreeCopiesTheNodeAndEverythingAfterIt) {
  const RecordList list =
      Build({{1, "A"}, {2, "A1"}, {3, "A11"}, {2, "A2"}, {1, "B"}, {1, "C"}, {2, "C1"}});
  const RecordList copy = CopyTree(list.get());
  EXPECT_EQ(Dump(copy.get()), Dump(list.get()));
  // Copying from the second top node takes its later siblings and their children, but nothing
  // before it.
  const RecordList tail = CopyTree(list->next.get());
  EXPECT_EQ(Dump(tail.get(), 0), "<br>B\r\n<br>C\r\n<br>&nbsp;&nbsp;&nbsp;&nbsp;C1\r\n");
  EXPECT_FALSE(RecordExists(CopyTree(nullptr).get()));
}

// A chain of `count` nodes, each the only child of the one before.
RecordList DeepChain(int count) {
  // The first node is made before the loop, so the chain has at least one node even for a count
  // below 1.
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
  // `link` is the empty link at the end, so each node is appended without walking the list.
  RecordList* link = &wide;
  for (int i = 0; i < kCount; ++i) {
    *link = std::make_unique<RecordNode>("CONT x");
    link = &(*link)->next;
  }
  RecordList deep = DeepChain(kCount);
  for (RecordList* tree : {&wide, &deep}) {
    RecordList copy = CopyTree(tree->get());
    std::size_t nodes = 0;
    // This walk reaches every node only because each tree here uses one kind of link: `wide` has
    // no children and `deep` no siblings.
    for (const RecordNode* node = copy.get(); node != nullptr;
         node = node->next ? node->next.get() : node->children.get()) {
      ++nodes;
    }
    EXPECT_EQ(nodes, static_cast<std::size_t>(kCount));
    FreeTree(&copy);
    EXPECT_FALSE(RecordExists(copy.get()));
  }
  // The originals are freed by their destructors, again without recursion.
}

}  // namespace
