#include "gedcom/record_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/bounded_text.h"
#include "gedcom/gedcom_lines.h"

namespace {

// Unlinks the node at `link` and gives it, with its `next` cleared.
RecordList Unlink(RecordList* link) {
  RecordList node = std::move(*link);
  *link = std::move(node->next);
  return node;
}

// Freed nodes waiting to be given out again by NewRecordNode. The pool holds at most
// kPooledNodeCapacity nodes, and only nodes whose text storage is no larger than a line, so its
// memory stays small whatever the records were.
constexpr std::size_t kPooledNodeCapacity = 4096;

struct NodePool {
  std::vector<RecordNode*> nodes;
  NodePool() { nodes.reserve(kPooledNodeCapacity); }
  ~NodePool() {
    for (RecordNode* node : nodes) delete node;
  }
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
};

NodePool& Pool() {
  // Made once and never destroyed: freeing the pooled nodes one by one when the program ends
  // would be work for nothing (a page request ends with hundreds of them in the pool). They stay
  // reachable through the pool until then.
  thread_local NodePool& pool = *new NodePool;
  return pool;
}

// Takes a node that has no children and no successor: keeps it for reuse or deletes it.
void Recycle(RecordList node) {
  NodePool& pool = Pool();
  if (pool.nodes.size() < kPooledNodeCapacity && node->text.capacity() <= 2 * kLineCapacity) {
    pool.nodes.push_back(node.release());
  }
}

// The value of a node's text: the text with `tag` and the spaces behind it removed.
std::string ValueAfterTag(std::string text, std::string_view tag) {
  MatchTag(&text, tag);
  return text;
}

// Takes the node at `link`, whose text matches `tag`, out of its list: its value goes to `*text`
// and its children to `*children`. The node goes into the pool, and with it the storage `*text`
// had (the texts are swapped), so that both serve a line read later.
void TakeMatchingNode(RecordList* link, std::string_view tag, std::string* text,
                      RecordList* children) {
  RecordList node = Unlink(link);
  text->swap(node->text);
  MatchTag(text, tag);
  *children = std::move(node->children);
  FreeTree(&node);
}

}  // namespace

RecordNode::RecordNode(std::string_view lineText) : text(CutToCapacity(lineText, kLineCapacity)) {}

RecordList NewRecordNode(std::string_view lineText) {
  NodePool& pool = Pool();
  if (pool.nodes.empty()) return std::make_unique<RecordNode>(lineText);
  RecordList node(pool.nodes.back());
  pool.nodes.pop_back();
  node->text.assign(CutToCapacity(lineText, kLineCapacity));
  return node;
}

RecordNode::~RecordNode() {
  FreeTree(&children);
  FreeTree(&next);
}

bool TakeSubRecord(std::string_view tag, RecordList* list, std::string* text,
                   RecordList* children) {
  text->clear();
  FreeTree(children);
  for (RecordList* link = list; *link; link = &(*link)->next) {
    if (!StartsWithTag((*link)->text, tag)) continue;
    TakeMatchingNode(link, tag, text, children);
    return true;
  }
  return false;
}

bool TakeEitherSubRecord(std::string_view firstTag, std::string_view secondTag, RecordList* list,
                         std::string* text, RecordList* children, int* which) {
  text->clear();
  FreeTree(children);
  *which = 0;
  for (RecordList* link = list; *link; link = &(*link)->next) {
    const std::string& nodeText = (*link)->text;
    if (StartsWithTag(nodeText, firstTag)) {
      *which = 1;
    } else if (StartsWithTag(nodeText, secondTag)) {
      *which = 2;
    } else {
      continue;
    }
    TakeMatchingNode(link, *which == 1 ? firstTag : secondTag, text, children);
    return true;
  }
  return false;
}

bool TakeSubRecordText(std::string_view tag, RecordList* list, std::string* text) {
  RecordList children;
  return TakeSubRecord(tag, list, text, &children);
}

bool FindSubRecord(std::string_view tag, const RecordNode* list, std::string* text,
                   RecordList* childrenCopy) {
  FreeTree(childrenCopy);
  for (const RecordNode* node = list; node != nullptr; node = node->next.get()) {
    if (!StartsWithTag(node->text, tag)) continue;
    *text = ValueAfterTag(node->text, tag);
    *childrenCopy = CopyTree(node->children.get());
    return true;
  }
  text->clear();
  return false;
}

bool FindSubRecordText(std::string_view tag, const RecordNode* list, std::string* text) {
  return FindSubRecordNode(tag, list, text) != nullptr;
}

const RecordNode* FindSubRecordNode(std::string_view tag, const RecordNode* list,
                                    std::string* text) {
  for (const RecordNode* node = list; node != nullptr; node = node->next.get()) {
    if (!StartsWithTag(node->text, tag)) continue;
    *text = ValueAfterTag(node->text, tag);
    return node;
  }
  text->clear();
  return nullptr;
}

bool TakeContinuation(RecordList* list, std::string* text, bool* isCont) {
  text->clear();
  *isCont = false;
  if (!*list) return false;
  const std::string& first = (*list)->text;
  std::string_view tag;
  if (StartsWithTag(first, "CONT")) {
    tag = "CONT";
    *isCont = true;
  } else if (StartsWithTag(first, "CONC")) {
    tag = "CONC";
  } else {
    return false;
  }
  RecordList children;
  TakeMatchingNode(list, tag, text, &children);
  return true;
}

bool AppendContinuationLine(RecordList* list, std::string_view contSeparator, std::string* text) {
  if (!*list) return false;
  std::string_view value = (*list)->text;
  const bool isCont = StartsWithTag(value, "CONT");
  if (!isCont && !StartsWithTag(value, "CONC")) return false;
  // The value is appended from the node's own text, which is not copied on the way.
  value.remove_prefix(std::min(value.find_first_not_of(' ', 4), value.size()));
  if (isCont) text->append(contSeparator);
  text->append(value);
  RecordList node = Unlink(list);
  FreeTree(&node);
  return true;
}

bool IsIgnorable(std::string_view text) {
  return (!text.empty() && text.front() == '_') || StartsWithTag(text, "RIN");
}

void RemoveIgnorable(RecordList* list) {
  RecordList* link = list;
  while (*link) {
    if (IsIgnorable((*link)->text)) {
      Unlink(link);  // freed here, with its descendants
    } else {
      link = &(*link)->next;
    }
  }
}

RecordList CopyTree(const RecordNode* node) {
  RecordList copy;
  // Chains still to be copied, each with the link its copy goes into.
  std::vector<std::pair<const RecordNode*, RecordList*>> pending;
  if (node != nullptr) pending.emplace_back(node, &copy);
  while (!pending.empty()) {
    auto [source, link] = pending.back();
    pending.pop_back();
    for (; source != nullptr; source = source->next.get()) {
      *link = NewRecordNode(source->text);
      if (source->children) pending.emplace_back(source->children.get(), &(*link)->children);
      link = &(*link)->next;
    }
  }
  return copy;
}

void FreeTree(RecordList* list) {
  // Each node's children are spliced in front of its successors before the node is deleted, so a
  // node is always deleted without children or successors and no destructor recurses.
  RecordList current = std::move(*list);
  while (current) {
    if (current->children) {
      RecordNode* last = current->children.get();
      while (last->next) last = last->next.get();
      last->next = std::move(current->next);
      current->next = std::move(current->children);
    }
    RecordList next = std::move(current->next);
    Recycle(std::move(current));
    current = std::move(next);
  }
}

bool RecordExists(const RecordNode* list) { return list != nullptr; }
