#include "support/record_text.h"

#include <string>
#include <vector>

#include "gedcom/gedcom_lines.h"

namespace testing_support {

RecordList RecordTreeFromText(std::string_view lines) {
  RecordList tree;
  // appendAt[d - 1] is where the next node of depth d goes; only depths 1 to `current` are open.
  std::vector<RecordList*> appendAt{&tree};
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    std::string line(lines.substr(0, end));
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::uint32_t level = ParseLevel(&line);
    if (level == NoLevel || level == 0) break;
    appendAt.resize(std::min<std::size_t>(appendAt.size(), level));
    // Deeper than the open depths: empty placeholder nodes stand for the skipped levels.
    while (appendAt.size() < level) {
      RecordList& slot = *appendAt.back();
      slot = std::make_unique<RecordNode>();
      appendAt.back() = &slot->next;
      appendAt.push_back(&slot->children);
    }
    RecordList& slot = *appendAt.back();
    slot = std::make_unique<RecordNode>(line);
    appendAt.back() = &slot->next;
    appendAt.push_back(&slot->children);
  }
  return tree;
}

}  // namespace testing_support
