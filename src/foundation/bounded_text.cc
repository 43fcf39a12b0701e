#include "foundation/bounded_text.h"

std::string_view CutToCapacity(std::string_view text, std::size_t capacity) {
  return text.substr(0, capacity);
}

void CutInPlace(std::string& text, std::size_t capacity) {
  if (text.size() > capacity) text.resize(capacity);
}

void AppendWithinCapacity(std::string& text, std::string_view piece, std::size_t capacity) {
  if (text.size() >= capacity) return;
  text.append(CutToCapacity(piece, capacity - text.size()));
}
