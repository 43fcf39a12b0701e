// The text tree of one language: its language file read into nodes, one per key segment.
//
// "Person.Born.M" is the path Person -> Born -> M; every node can carry a text, inner nodes
// included. The tree is built once by ReadTextTree and only read afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct TextNode {
  std::string text;      // the collected values of the key's lines, in file order
  bool defined = false;  // a line of the file named this key (not only a longer one)
  // The next segments below this one, in ascending order of segment.
  std::map<std::string, std::unique_ptr<TextNode>, std::less<>> children;
};

// Takes the next segment of a key off the front of *rest; false when the key is used up. A
// segment before a "." holds at most kInnerSegmentCapacity characters, the key's last segment
// (also when a final "." follows it) at most kLastSegmentCapacity; longer ones are cut. An empty
// segment is "?". The returned view points into the key or to a constant.
bool TakeKeySegment(std::string_view* rest, std::string_view* segment);

// The node of `key` below `root`; nullptr when the key (or the empty key) is absent.
[[nodiscard]] const TextNode* FindTextNode(const TextNode& root, std::string_view key);

// The node of `key` below `root`, created with the missing nodes of its path. Requires a
// non-empty key.
TextNode& FindOrCreateTextNode(TextNode& root, std::string_view key);

// Reads a language file into a new tree (see docs/language-files.md). nullptr when the file
// cannot be opened; a file without a single key gives a root without children.
[[nodiscard]] std::unique_ptr<TextNode> ReadTextTree(std::string_view fileName);
