// Cutting a long GEDCOM value into the pieces of a line and its CONC lines, as GEDCOM writers do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// The next piece of at most `most` characters of `*rest` (most >= 2), removed from it. A piece
// neither ends in a space nor just before one: the cut falls inside a word, since a reader drops
// the spaces at the start of a CONC value.
inline std::string_view TakePiece(std::string_view* rest, std::size_t most) {
  std::size_t cut = std::min(rest->size(), most);
  while (cut < rest->size() && cut > 1 && ((*rest)[cut] == ' ' || (*rest)[cut - 1] == ' ')) {
    --cut;
  }
  const std::string_view piece = rest->substr(0, cut);
  rest->remove_prefix(cut);
  return piece;
}
