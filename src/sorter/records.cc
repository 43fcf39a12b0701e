#include "sorter/records.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "sorter/read_check.h"

namespace {

// `path[i]` is the last node at depth i of a record (path[0] is the record itself). Entries from
// `from` on are brought up to date after new lines were appended at depth `from`: that depth
// continues from its old last node, the deeper ones are new. Each step walks only nodes that
// were added since the last update, so a record is walked once in all.
void UpdateLastNodes(std::vector<RecordNode*>& path, std::size_t from) {
  RecordNode* node = from < path.size() ? path[from] : path[from - 1]->children.get();
  path.resize(from);
  while (node != nullptr) {
    while (node->next) node = node->next.get();
    path.push_back(node);
    node = node->children.get();
  }
}

}  // namespace

void StartRecords(BufferedFile& file, std::uint32_t* level, std::string* line) {
  file.SetPosition(file.StartOfData());
  *level = ReadGedcomLine(file, line);
}

bool IsBlankLine(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool ReadTopRecord(BufferedFile& file, RecordList* record, std::uint32_t* level, std::string* line,
                   bool* atEnd) {
  record->reset();
  *atEnd = false;
  while (*level == NoLevel && IsBlankLine(*line)) *level = ReadGedcomLine(file, line);
  if (*level == NoLevel) {
    *atEnd = EndsTheData(file, *line);
    return *atEnd;
  }

  auto top = std::make_unique<RecordNode>(*level == 0 ? std::string_view(*line) : "");
  if (*level == 0) *level = ReadGedcomLine(file, line);
  std::vector<RecordNode*> path = {top.get()};
  std::size_t staleFrom = 1;  // path entries from this depth on are out of date
  for (;;) {
    if (*level != NoLevel && *level > 0) {
      // A line of this record: at its own depth, or below the deepest line so far (through
      // placeholders), never deeper than the tree reader builds.
      UpdateLastNodes(path, staleFrom);
      const std::size_t depth =
          std::min<std::size_t>({*level, path.size(), std::size_t{kMaxTreeDepth}});
      ReadSubTree(file, &path[depth - 1]->children, static_cast<std::uint32_t>(depth), level, false,
                  line);
      staleFrom = depth;
      continue;
    }
    if (*level == 0) break;
    if (IsBlankLine(*line)) {
      *level = ReadGedcomLine(file, line);
      continue;
    }
    if (EndsTheData(file, *line)) break;
    return false;
  }
  *record = std::move(top);
  return true;
}

bool RecordTextContains(const RecordNode& record, std::string_view pattern) {
  return record.text.find(pattern) != std::string::npos;
}

void WriteRecord(OutputSink& out, const RecordNode& record) {
  // Depth-first without recursion: the stack holds the next node to write at each depth.
  std::vector<std::pair<const RecordNode*, std::uint32_t>> pending = {{&record, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    char prefix[16];
    char* end = std::to_chars(prefix, prefix + sizeof prefix - 1, depth).ptr;
    *end++ = ' ';
    out.Write(std::string_view(prefix, static_cast<std::size_t>(end - prefix)));
    out.WriteLine(node->text);
    // The record's own line has no siblings to write; below it, the next sibling comes after
    // the children.
    if (depth > 0 && node->next) pending.emplace_back(node->next.get(), depth);
    if (node->children) pending.emplace_back(node->children.get(), depth + 1);
  }
}
