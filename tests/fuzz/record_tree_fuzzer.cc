// Fuzz target: record trees built from arbitrary lines (level jumps, huge levels, long runs of
// continuation lines), then taken apart with the operations the page renderers use. The first
// input byte chooses ANSEL conversion and how often the last line is repeated, so that a record
// of up to 15,000 lines is reached from a small input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bounded_text.h"
#include "fuzz_support.h"
#include "gedcom/buffered_file.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/record_tree.h"

using fuzz_support::Check;

namespace {

std::string filePath;

struct TreeShape {
  std::size_t nodes = 0;
  std::size_t textNodes = 0;  // nodes with text (not placeholders for skipped levels)
  std::size_t depth = 0;      // deepest node, the list given counting as depth 1
};

// The shape of `list` and everything below it, walked without recursion.
TreeShape Measure(const RecordNode* list) {
  TreeShape shape;
  std::vector<std::pair<const RecordNode*, std::size_t>> pending;
  if (list != nullptr) pending.emplace_back(list, 1);
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    ++shape.nodes;
    if (!node->text.empty()) ++shape.textNodes;
    Check(node->text.size() <= kLineCapacity);
    if (depth > shape.depth) shape.depth = depth;
    if (node->next) pending.emplace_back(node->next.get(), depth);
    if (node->children) pending.emplace_back(node->children.get(), depth + 1);
  }
  return shape;
}

// True when both trees have the same texts in the same places.
bool SameTree(const RecordNode* a, const RecordNode* b) {
  std::vector<std::pair<const RecordNode*, const RecordNode*>> pending = {{a, b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if ((x == nullptr) != (y == nullptr)) return false;
    if (x == nullptr) continue;
    if (x->text != y->text) return false;
    pending.emplace_back(x->next.get(), y->next.get());
    pending.emplace_back(x->children.get(), y->children.get());
  }
  return true;
}

constexpr std::string_view kTags[] = {"NAME", "BIRT", "DATE", "PLAC", "FAMS", "FAMC", "NOTE",
                                      "CONT", "CONC", "_UID", "RIN",  "SOUR", "OBJE", ""};

// Picks the record apart as a renderer does; every operation keeps the tree whole.
void TakeApart(RecordList* list) {
  std::string text;
  for (const std::string_view tag : kTags) {
    RecordList copy;
    const bool found = FindSubRecord(tag, list->get(), &text, &copy);
    std::string lent;
    const RecordNode* node = FindSubRecordNode(tag, list->get(), &lent);
    Check(found == (node != nullptr) && text == lent);
    Check(!found || SameTree(copy.get(), node->children.get()));
  }
  RemoveIgnorable(list);
  for (const RecordNode* node = list->get(); node != nullptr; node = node->next.get()) {
    Check(!IsIgnorable(node->text));
  }
  std::string note;
  bool isCont = false;
  RecordList children;
  while (TakeSubRecord("NOTE", list, &text, &children)) {
    while (TakeContinuation(&children, &text, &isCont)) {
    }
    FreeTree(&children);
    note += text;
  }
  int which = 0;
  while (TakeEitherSubRecord("BIRT", "DEAT", list, &text, &children, &which)) {
    Check(which == 1 || which == 2);
    FreeTree(&children);
  }
  Check(which == 0 && !children);
  FreeTree(list);
  Check(!RecordExists(list->get()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  filePath = fuzz_support::MakePrivateDirectory("gt-fuzz-tree") + "/file.ged";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool ansel = (data[0] & 1) != 0;
  const std::size_t repeats = static_cast<std::size_t>(data[0] >> 4) * 1000;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t lastLine = bytes.find_last_of('\n', bytes.empty() ? 0 : bytes.size() - 2);
  const std::string last = lastLine == std::string::npos ? bytes : bytes.substr(lastLine + 1);
  if (!last.empty() && last.back() == '\n') {
    for (std::size_t i = 0; i < repeats; ++i) bytes += last;
  }
  fuzz_support::WriteWholeFile(filePath, bytes);

  std::unique_ptr<BufferedFile> file = OpenBufferedFile(filePath, true);
  Check(IsBufferedFileOpen(file.get()));
  std::string line;
  std::uint32_t level = ReadConvertedLine(*file, &line, ansel);
  std::size_t lineCount = 1;
  while (level != NoLevel || !(line.size() == 1 && line[0] == kEndOfFileMark) ||
         !file->AtEndOfData()) {
    Check(lineCount <= bytes.size() + 1);
    if (level == NoLevel || level == 0) {
      // A record starts behind its level-0 line; other lines outside a record are skipped.
      level = ReadConvertedLine(*file, &line, ansel);
      ++lineCount;
      if (level == NoLevel || level == 0) continue;
    }
    // The lines of this record, counted on a second reading from the same place: every line of
    // level 1 or more up to the next line of level 0 or without level.
    const SysPos start = file->GetPosition();
    std::size_t recordLines = 0;
    {
      std::string probe;
      std::uint32_t probeLevel = level;
      while (probeLevel != NoLevel && probeLevel > 0) {
        ++recordLines;
        probeLevel = ReadConvertedLine(*file, &probe, ansel);
      }
    }
    file->SetPosition(start);

    RecordList record;
    ReadSubTree(*file, &record, 1, &level, ansel, &line);
    Check(level == NoLevel || level == 0);
    const TreeShape shape = Measure(record.get());
    Check(shape.depth <= kMaxTreeDepth);
    Check(shape.textNodes <= recordLines && recordLines <= shape.nodes);
    lineCount += recordLines;

    const RecordList copy = CopyTree(record.get());
    Check(SameTree(copy.get(), record.get()));
    TakeApart(&record);
  }
  Check(!file->ReadFailed());
  CloseBufferedFile(&file);
  return 0;
}
