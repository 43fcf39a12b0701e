#include "gedcom/escapes.h"

#include <vector>

void DecodeValueEscapes(std::string* text, bool gedcom7) {
  if (text->find("@@") == std::string::npos) return;  // the common case: nothing to decode
  // "@@" in the tag is no escape: only the value behind the tag and its blanks is decoded.
  const std::size_t blank = text->find(' ');
  if (blank == std::string::npos) return;
  const std::size_t value = text->find_first_not_of(' ', blank);
  if (value == std::string::npos) return;
  DecodeEscapesOfValue(text, value, gedcom7);
}

void DecodeEscapesOfValue(std::string* text, std::size_t value, bool gedcom7) {
  if (text->find("@@", value) == std::string::npos) return;
  if (gedcom7) {
    if (text->compare(value, 2, "@@") == 0) text->erase(value, 1);
    return;
  }
  // Every "@@" of the value becomes "@", in one pass.
  std::size_t write = value;
  for (std::size_t read = value; read < text->size(); ++read) {
    (*text)[write++] = (*text)[read];
    if ((*text)[read] == '@' && read + 1 < text->size() && (*text)[read + 1] == '@') ++read;
  }
  text->resize(write);
}

void DecodeTreeEscapes(RecordNode* list, bool gedcom7) {
  WalkTree(list,
           [gedcom7](RecordNode& node, std::size_t) { DecodeValueEscapes(&node.text, gedcom7); });
}
