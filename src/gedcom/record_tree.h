// Record trees: the lines of one GEDCOM record below its level-0 line, and the operations with
// which the page renderers pick data out of them.
//
// A list is the first node of a chain linked through `next`; each node owns the rest of its chain
// and its children. Whoever receives a list owns it; it is freed with FreeTree or by going out of
// scope. Freeing and copying walk the chains without recursion, so a record with a
// million lines or the deepest nesting the reader builds cannot exhaust the stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct RecordNode;
// A list of sibling lines in file order; null is the empty list (no data).
using RecordList = std::unique_ptr<RecordNode>;

// One line of a record: its text without the level number (at most kLineCapacity characters;
// empty for a placeholder that stands for a skipped level), the next line at the same level, and
// the first line one level deeper.
struct RecordNode {
  // The text is cut to kLineCapacity characters.
  explicit RecordNode(std::string_view lineText = {});
  // Frees the rest of the chain and the children without recursion.
  ~RecordNode();
  RecordNode(const RecordNode&) = delete;
  RecordNode& operator=(const RecordNode&) = delete;

  RecordList next;
  RecordList children;
  std::string text;
};

// A node holding `lineText` (cut to kLineCapacity characters). Nodes freed through FreeTree or
// a node's destructor are kept, up to a fixed number, and given out again here with their text
// storage, so that a walk that reads and frees one record after another does not allocate for
// each line.
[[nodiscard]] RecordList NewRecordNode(std::string_view lineText = {});

// Every operation below looks only at the nodes of the given list, never at their children, and
// takes the first node in list order that matches. Tags match as MatchTag matches (a prefix, with
// letters a to z folded to upper case); a node's text with the tag removed is its value.

// Removes the first node whose text matches `tag` from `list`. True when one was found: `text`
// holds its value and `children` its children (owned by the caller now). False when none matches:
// `text` is empty, `children` is the empty list and `list` is unchanged.
bool TakeSubRecord(std::string_view tag, RecordList* list, std::string* text, RecordList* children);

// As TakeSubRecord, for the first node that matches `firstTag` or `secondTag` (each node is tried
// with the first, then the second). `which` is 1 or 2 for the tag that matched, 0 when none did.
bool TakeEitherSubRecord(std::string_view firstTag, std::string_view secondTag, RecordList* list,
                         std::string* text, RecordList* children, int* which);

// TakeSubRecord, freeing the children.
bool TakeSubRecordText(std::string_view tag, RecordList* list, std::string* text);

// As TakeSubRecord, but `list` is not changed and `childrenCopy` receives a deep copy of the
// node's children (empty when none was found).
bool FindSubRecord(std::string_view tag, const RecordNode* list, std::string* text,
                   RecordList* childrenCopy);

// FindSubRecord without the copy.
bool FindSubRecordText(std::string_view tag, const RecordNode* list, std::string* text);

// Looks for the first node of `list` whose text matches `tag` and lends it: the node (its
// children are the sub-records) stays in `list` and is valid until the list is changed or freed.
// `text` receives its value. Null with `text` empty when none matches. Unlike FindSubRecord, this
// copies nothing.
[[nodiscard]] const RecordNode* FindSubRecordNode(std::string_view tag, const RecordNode* list,
                                                  std::string* text);

// Looks only at the first node of `list`. When it matches "CONT" (`isCont` true) or "CONC"
// (`isCont` false), the node is removed with its children, `text` holds its value and the result is
// true. Otherwise `isCont` is false, `text` is empty, `list` is unchanged and the result is false.
// A CONT value starts a new line of the text; a CONC value is appended without a space.
bool TakeContinuation(RecordList* list, std::string* text, bool* isCont);

// Looks only at the first node of `list`, as TakeContinuation does. When it is a CONT or CONC line,
// appends its value to `*text` (behind `contSeparator` for a CONT line), removes the node with its
// children and gives true; otherwise nothing changes and the result is false.
bool AppendContinuationLine(RecordList* list, std::string_view contSeparator, std::string* text);

// True for the lines that carry no data for a reader: user-defined tags (text beginning with "_")
// and record numbers (text matching the tag "RIN").
[[nodiscard]] bool IsIgnorable(std::string_view text);

// Removes every node of `list` for which IsIgnorable holds, with its descendants.
void RemoveIgnorable(RecordList* list);

// A deep copy of `node`, its descendants and every node after it in its list (empty for null).
[[nodiscard]] RecordList CopyTree(const RecordNode* node);

// Frees every node of `list` and their descendants; `list` becomes empty.
void FreeTree(RecordList* list);

// Calls `visit(node, depth)` for every node of `list` and below in file order, each before its
// children (depth 0 for the nodes of `list` itself), without recursion, so that the deepest
// record cannot exhaust the stack. `visit` may change the children of the node it is given
// before they are walked. `Node` is RecordNode or const RecordNode.
template <typename Node, typename Visit>
void WalkTree(Node* list, const Visit& visit) {
  // The successors of the nodes whose children are being walked, innermost last.
  std::vector<Node*> resume;
  Node* node = list;
  while (node != nullptr) {
    visit(*node, resume.size());
    if (node->children) {
      resume.push_back(node->next.get());
      node = node->children.get();
      continue;
    }
    node = node->next.get();
    while (node == nullptr && !resume.empty()) {
      node = resume.back();
      resume.pop_back();
    }
  }
}

// True when `list` is not empty.
[[nodiscard]] bool RecordExists(const RecordNode* list);
