// Counting and cutting text by characters as a reader sees them, for the budgets of the pedigree
// chart and the person links. In a UTF-8 page a character is a code point together with the
// combining marks that follow it; in an 8-bit page it is a byte.
#pragma once

#include <cstddef>
#include <string_view>

// The number of characters of `text`. Invalid UTF-8 counts a byte per character.
[[nodiscard]] std::size_t CharacterCount(std::string_view text, bool utf8);

// The longest start of `text` that holds at most `count` characters; never ends inside a
// character or between a letter and its combining marks.
[[nodiscard]] std::string_view CutToCharacters(std::string_view text, std::size_t count, bool utf8);
