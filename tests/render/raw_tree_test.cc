/*
 * Checks the raw listing of a record tree: a line per node, indented by level, with its text
 * escaped. The Raw helper renders a tree into a string through a sink and page of its own, and the
 * tests compare that string or count its lines. The second test includes a million siblings, which
 * a walk recursing from sibling to sibling could hardly survive.
 */
#include "render/raw_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "support/record_text.h"

namespace {

using testing_support::RecordTreeFromText;

std::string Nbsp(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "&nbsp;";
  return out;
}

std::string Raw(const RecordNode* list, std::uint32_t indent) {
  std::string written;
  OutputSink out(&written);
  const Page page{.out = out, .style = kCgiPage};
  WriteRawTree(page, list, indent);
  EXPECT_TRUE(out.Finish());
  return written;
}

TEST(RawTree, IndentsByLevelAndEscapesTheLines) {
  // A skipped level shows as an empty placeholder line.
  const RecordList list = RecordTreeFromText("1 BIRT\n2 DATE 1850\n1 NOTE <b>&\n3 PLAC \"x\"\n");
  // Four no-break spaces per level: with an indent of 1 the top nodes get 4, their children 8 and
  // the PLAC below the skipped level 12.
  EXPECT_EQ(Raw(list.get(), 1), "<br>" + Nbsp(4) + "BIRT\r\n<br>" + Nbsp(8) + "DATE 1850\r\n" +
                                    "<br>" + Nbsp(4) + "NOTE &lt;b&gt;&amp;\r\n" + "<br>" +
                                    Nbsp(8) + "\r\n<br>" + Nbsp(12) + "PLAC \"x\"\r\n");
  EXPECT_EQ(Raw(nullptr, 1), "");
}

TEST(RawTree, DeepAndWideTreesDoNotExhaustTheStack) {
  constexpr int kWide = 1000000;
  RecordList wide;
  RecordList* link = &wide;
  for (int i = 0; i < kWide; ++i) {
    *link = std::make_unique<RecordNode>("X");
    link = &(*link)->next;
  }
  // The indentation grows with the depth, so the deep case is as deep as the reader builds.
  RecordList deep = std::make_unique<RecordNode>("D");
  RecordNode* node = deep.get();
  for (int i = 1; i < 128; ++i) {
    node->children = std::make_unique<RecordNode>("D");
    node = node->children.get();
  }
  for (const auto& [tree, lines] : {std::pair{wide.get(), kWide}, std::pair{deep.get(), 128}}) {
    const std::string written = Raw(tree, 0);
    std::size_t count = 0;
    // ++at moves past the match just found; without it find would return the same one again.
    for (std::size_t at = 0; (at = written.find("<br>", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(lines));
  }
}

}  // namespace
