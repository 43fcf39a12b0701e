#include "render/raw_tree.h"

#include <vector>

#include "foundation/html.h"
#include "gedcom/record_kinds.h"

void WriteRawLineText(const Page& page, std::string_view text) {
  const std::string_view tag = LineTag(text);
  if (tag.size() < text.size() && IsVoidPointer(text.substr(tag.size()))) {
    WriteHtmlText(page.out, tag);
    page.out.Write(" ");
    page.out.Write(GetText(page.language, "Person.Unknown"));
    return;
  }
  WriteHtmlText(page.out, text);
}

void WriteRawTree(const Page& page, const RecordNode* list, std::uint32_t indent) {
  OutputSink& out = page.out;
  // The successors of the nodes whose children are being written, innermost last.
  std::vector<const RecordNode*> resume;
  const RecordNode* node = list;
  while (node != nullptr) {
    out.Write("<br>");
    const std::uint64_t spaces = 4 * (std::uint64_t{indent} + resume.size());
    for (std::uint64_t i = 0; i < spaces; ++i) out.Write("&nbsp;");
    WriteRawLineText(page, node->text);
    out.EndLine();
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
