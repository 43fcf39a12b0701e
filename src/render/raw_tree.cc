/*
 * Prints leftover record lines as indented HTML; WriteRawTree combines the line start and the line
 * text for each node.
 */
#include "render/raw_tree.h"

#include <vector>

#include "foundation/html.h"
#include "gedcom/record_kinds.h"

void WriteRawLineText(const Page& page, std::string_view text) {
  const std::string_view tag = LineTag(text);
  // A line that is only a tag has no value to test, so it is written as it stands.
  if (tag.size() < text.size() && IsVoidPointer(text.substr(tag.size()))) {
    WriteHtmlText(page.out, tag);
    page.out.Write(" ");
    page.out.Write(GetText(page.language, "Person.Unknown"));
    return;
  }
  WriteHtmlText(page.out, text);
}

void WriteRawLineStart(const Page& page, std::uint64_t levels) {
  page.out.Write("<br>");
  for (std::uint64_t i = 0; i < 4 * levels; ++i) page.out.Write("&nbsp;");
}

void WriteRawTree(const Page& page, const RecordNode* list, std::uint32_t indent) {
  WalkTree(list, [&](const RecordNode& node, std::size_t depth) {
    // A node at depth 2 under indent 1 starts at level 3, which is 12 "&nbsp;".
    WriteRawLineStart(page, indent + depth);
    WriteRawLineText(page, node.text);
    page.out.EndLine();
  });
}
