/*
 * Gives a shared note, or a note whose MIME line says text/html, the form of a first line plus a
 * chain of CONT nodes. ReadSharedNote follows a pointer to its record, takes over the record's
 * children and hands both parts to MakeNotePlain, which joins them into one HTML string, has
 * HtmlToTextLines scan it once and builds the chain anew. The scan feeds a LineCollector, which
 * decides what blanks and lines survive. The resulting lines are decoded text that can hold "<"
 * and "&" again, so they must be escaped wherever they are written as HTML.
 */
#include "render/shared_notes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "foundation/ascii_case.h"
#include "foundation/utf8.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/record_kinds.h"
#include "render/pointers.h"

namespace {

// Element names (lower case) whose start or end tag ends a line.
constexpr std::array<std::string_view, 11> kLineBreakingElements = {
    "br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6"};

// Element names whose content is not text.
constexpr std::array<std::string_view, 2> kHiddenElements = {"script", "style"};

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

constexpr std::array<NamedReference, 6> kNamedReferences = {{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", " "},
}};

// The element name of a tag's text (between "<" and ">"), lower case, without the "/" of an end
// tag.
std::string ElementName(std::string_view tag) {
  if (!tag.empty() && tag.front() == '/') tag.remove_prefix(1);
  std::string name;
  // The name stops at the first character that is neither letter nor digit: "br/" gives "br", "P
  // class=x" gives "p", and "!--" gives an empty name, which matches no element.
  for (const char c : tag) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) break;
    name.push_back(AsciiLower(c));
  }
  return name;
}

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  for (const std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

// The text of the character reference at the front of `html` (which begins with "&"), and its
// length in `*length`; the "&" alone when it is none that is known.
std::string ReferenceText(std::string_view html, std::size_t* length) {
  *length = 1;
  const std::size_t semicolon = html.find(';');
  // At most 11 characters may stand between "&" and ";". On every return of "&" the length stays
  // 1, so the caller goes on right behind the "&" and the rest appears as it was typed.
  if (semicolon == std::string_view::npos || semicolon > 12) return "&";
  const std::string_view body = html.substr(1, semicolon - 1);
  if (body.size() >= 2 && body.front() == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    std::uint32_t codePoint = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
    // The digits must be used up to the last one, so "&#12x;" and "&#x;" stay as typed, as do
    // numbers too large for the type. Zero, surrogates and values above 0x10FFFF are no characters
    // to encode.
    if (error != std::errc() || end != digits.data() + digits.size() || codePoint == 0 ||
        codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return "&";
    }
    char room[kMaxUtf8Length];
    *length = semicolon + 1;
    return std::string(room, EncodeUtf8(codePoint, room));
  }
  for (const NamedReference& reference : kNamedReferences) {
    if (body == reference.name) {
      *length = semicolon + 1;
      return std::string(reference.text);
    }
  }
  return "&";
}

// Collects lines: blanks collapsed, empty lines left out.
class LineCollector {
 public:
  void Append(std::string_view text) {
    for (const char c : text) {
      if (c == ' ' || c == '\t' || c == '\r') {
        // A blank is only remembered here and written when another character follows, so lines
        // neither begin nor end with one. The flag outlives the call: "a " followed by " b" in the
        // next call gives "a b".
        pendingBlank_ = !current_.empty();
        continue;
      }
      if (pendingBlank_) current_.push_back(' ');
      pendingBlank_ = false;
      current_.push_back(c);
    }
  }
  void EndLine() {
    if (!current_.empty()) lines_.push_back(std::move(current_));
    // A moved-from string has no certain content, so it is cleared before the next line is
    // collected.
    current_.clear();
    pendingBlank_ = false;
  }
  std::vector<std::string> Finish() {
    EndLine();
    return std::move(lines_);
  }

 private:
  std::vector<std::string> lines_;
  std::string current_;
  bool pendingBlank_ = false;
};

}  // namespace

std::vector<std::string> HtmlToTextLines(std::string_view html) {
  LineCollector lines;
  std::string hiddenUntil;  // the end tag that ends a script or style element, when inside one
  std::size_t at = 0;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '<') {
      const std::size_t close = html.find('>', at + 1);
      const std::size_t end = close == std::string_view::npos ? html.size() : close + 1;
      // Without a ">" the rest of the text counts as the tag. With one it is cut off too: "<br>"
      // at 0 has end 4, and 4 - 0 - 1 - 1 leaves the 2 characters "br".
      const std::string_view tag = html.substr(at + 1, end - at - 1 - (close != std::string_view::npos));
      at = end;
      const std::string name = ElementName(tag);
      if (!hiddenUntil.empty()) {
        // Only the end tag of the same element ends the hidden part; without one, the rest of the
        // text is dropped.
        if (!tag.empty() && tag.front() == '/' && name == hiddenUntil) hiddenUntil.clear();
        continue;
      }
      if (IsOneOf(name, kHiddenElements) && (tag.empty() || tag.front() != '/')) {
        hiddenUntil = name;
      } else if (IsOneOf(name, kLineBreakingElements)) {
        lines.EndLine();
      } else {
        // Any other tag counts as a blank, so "a</td><td>b" becomes "a b"; at the start of a line
        // the collector drops it.
        lines.Append(" ");
      }
      continue;
    }
    if (!hiddenUntil.empty()) {
      ++at;
      continue;
    }
    if (c == '\n') {
      lines.EndLine();
      ++at;
      continue;
    }
    if (c == '&') {
      std::size_t length = 1;
      // The decoded character goes straight to the collector and is not scanned again: "&lt;b&gt;"
      // ends as the text "<b>", not as an element.
      lines.Append(ReferenceText(html.substr(at), &length));
      at += length;
      continue;
    }
    const std::size_t next = html.find_first_of("<&\n", at);
    const std::size_t stop = next == std::string_view::npos ? html.size() : next;
    lines.Append(html.substr(at, stop - at));
    at = stop;
  }
  return lines.Finish();
}

bool IsHtmlNote(const RecordNode* noteChildren) {
  std::string mime;
  if (!FindSubRecordText("MIME", noteChildren, &mime)) return false;
  std::string_view type = mime;
  // Without a ";" find gives npos and min keeps the whole value; "text/html ; charset=utf-8" is
  // cut to "text/html " and then loses its blank.
  type = type.substr(0, std::min(type.find(';'), type.size()));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return EqualIgnoringAsciiCase(type, "text/html");
}

void MakeNotePlain(std::string* text, RecordList* continuation) {
  // This test must come first, since the steps below use up the sub-records, the MIME line among
  // them.
  if (!IsHtmlNote(continuation->get())) return;
  std::string html = *text;
  std::string line;
  bool isCont = false;
  while (TakeContinuation(continuation, &line, &isCont)) {
    // Only CONT stands for a line end. CONC text is joined directly, so a tag or reference split
    // across two lines is whole again before the scan.
    if (isCont) html.push_back('\n');
    html += line;
  }
  // With the MIME line gone, a second call leaves the note alone and cannot decode its text twice.
  FreeTree(continuation);
  std::vector<std::string> lines = HtmlToTextLines(html);
  text->clear();
  if (lines.empty()) return;
  *text = std::move(lines.front());
  // Points at the end of the chain without owning it; each node is owned by the one before, the
  // first by `*continuation`.
  RecordNode* last = nullptr;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    RecordList node = NewRecordNode("CONT " + lines[i]);
    RecordNode* added = node.get();
    if (last == nullptr) {
      *continuation = std::move(node);
    } else {
      last->next = std::move(node);
    }
    last = added;
  }
}

bool ReadSharedNote(GedcomDatabase* database, std::string_view pointer, std::string* text,
                    RecordList* continuation) {
  // Both outputs are emptied before `pointer` is read, so it must not be a view into `*text` or
  // into the old continuation. Each failure below thus leaves them empty.
  text->clear();
  FreeTree(continuation);
  GedcomDatabase* noteDatabase = database;
  std::string id;
  ParsePointer(pointer, &noteDatabase, &id);
  if (noteDatabase == nullptr || id.empty()) return false;
  RecordList record = LoadRecordById(noteDatabase, id);
  if (!record || RecordKindOf(record->text) != RecordKind::kSharedNote) return false;
  // The first line is copied and the children are moved out, because the record itself is freed on
  // return.
  std::string value = record->text;
  MatchTag(&value, "SNOTE");
  *text = std::move(value);
  *continuation = std::move(record->children);
  MakeNotePlain(text, continuation);
  return true;
}
