/*
 * Keeps strings within byte limits by dropping whatever lies past them.
 */
#include "foundation/bounded_text.h"

void CutInPlace(std::string& text, std::size_t capacity) {
  if (text.size() > capacity) text.resize(capacity);
}

void AppendWithinCapacity(std::string& text, std::string_view piece, std::size_t capacity) {
  // Without this, the subtraction below would wrap around for overlong text.
  if (text.size() >= capacity) return;
  text.append(CutToCapacity(piece, capacity - text.size()));
}
