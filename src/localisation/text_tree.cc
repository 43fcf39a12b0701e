/*
 * Parses a language file into a tree of key segments and finds nodes in it. Loading and lookup
 * both split keys through TakeKeySegment, so a segment that is cut or empty leads to the same node
 * either way. ReadTextTree drops leading spaces, skips comments and blank lines, finds or creates
 * the node of the key and appends the value, reading further lines while a quoted value is open.
 */
#include "localisation/text_tree.h"

#include "foundation/bounded_text.h"
#include "foundation/file_ops.h"
#include "localisation/language.h"

namespace {

constexpr std::string_view kEmptySegment = "?";

std::string_view WithoutLeadingSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool IsEndOfFileLine(std::string_view line) {
  return !line.empty() && line.front() == kEndOfFileMark;
}

// Appends the continuation lines of a quoted value that is still open: each line after a CR
// LF, up to the line that ends with `quote` (without that character). False when the end of
// the file came first, which ends the whole file.
bool ReadQuotedContinuation(TextLineReader& reader, char quote, std::string& line,
                            std::string& text) {
  for (;;) {
    text.append("\r\n");
    reader.ReadLine(line, kLongLineCapacity);
    if (IsEndOfFileLine(line)) return false;
    // Only a quote at the very end of the line closes the value; one inside the line is kept as
    // text, and a blank after it keeps the value open.
    const bool closed = !line.empty() && line.back() == quote;
    if (closed) line.pop_back();
    text.append(line);
    if (closed) return true;
  }
}

}  // namespace

bool TakeKeySegment(std::string_view* rest, std::string_view* segment) {
  if (rest->empty()) return false;
  const std::size_t dot = rest->find('.');
  // A final dot adds no segment: "a.b." gives "a" and then "b" as the last one, while "a..b" gives
  // "a", "?" and "b".
  const bool last = dot == std::string_view::npos || dot + 1 == rest->size();
  std::string_view piece = rest->substr(0, dot);
  piece = CutToCapacity(piece, last ? kLastSegmentCapacity : kInnerSegmentCapacity);
  *segment = piece.empty() ? kEmptySegment : piece;
  *rest = last ? std::string_view() : rest->substr(dot + 1);
  return true;
}

const TextNode* FindTextNode(const TextNode& root, std::string_view key) {
  // Stays nullptr for the empty key, so the root itself is never returned.
  const TextNode* node = nullptr;
  const TextNode* level = &root;
  std::string_view segment;
  while (TakeKeySegment(&key, &segment)) {
    const auto found = level->children.find(segment);
    if (found == level->children.end()) return nullptr;
    node = found->second.get();
    level = node;
  }
  return node;
}

TextNode& FindOrCreateTextNode(TextNode& root, std::string_view key) {
  TextNode* node = &root;
  std::string_view segment;
  while (TakeKeySegment(&key, &segment)) {
    auto found = node->children.find(segment);
    if (found == node->children.end()) {
      found = node->children.emplace(std::string(segment), std::make_unique<TextNode>()).first;
    }
    node = found->second.get();
  }
  return *node;
}

std::unique_ptr<TextNode> ReadTextTree(std::string_view fileName) {
  ScopedFile file(OpenFile(fileName, false));
  if (!file.IsOpen()) return nullptr;
  auto root = std::make_unique<TextNode>();
  TextLineReader reader(file.Get());
  std::string line;
  for (;;) {
    reader.ReadLine(line, kLongLineCapacity);
    const std::string_view content = WithoutLeadingSpaces(line);
    if (IsEndOfFileLine(content)) break;
    if (content.empty() || content.front() == '#') continue;

    const std::size_t space = content.find(' ');
    const std::string_view key = content.substr(0, space);
    std::string_view value = space == std::string_view::npos
                                 ? std::string_view()
                                 : WithoutLeadingSpaces(content.substr(space + 1));
    // The key cannot be empty here, because content is not empty and does not start with a space.
    TextNode& node = FindOrCreateTextNode(*root, key);
    node.defined = true;

    const bool quoted = !value.empty() && (value.front() == '"' || value.front() == '\'');
    if (!quoted) {
      // Lines that repeat a key add up without a separator: "ab" and then "cd" give "abcd".
      node.text.append(value);
      continue;
    }
    const char quote = value.front();
    value.remove_prefix(1);
    // A value of one lone quote is empty by now and counts as open, not as closed by itself.
    const bool closed = !value.empty() && value.back() == quote;
    if (closed) value.remove_suffix(1);
    // Must come before the continuation, which reads into `line` and so overwrites what value
    // points to.
    node.text.append(value);
    if (!closed && !ReadQuotedContinuation(reader, quote, line, node.text)) break;
  }
  return root;
}
