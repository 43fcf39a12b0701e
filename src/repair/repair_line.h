// The line repairs of the GEDCOM repair tool: NAME lines lose the blank behind their first "/",
// and family and child links get the "@" signs of a cross-reference.
//
// Lines are plain text without their line end; nothing here reads or writes files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The index of the first character of `line` that is neither a blank nor a decimal digit: where
// the tag (or the cross-reference) starts behind the level number. line.size() when there is
// none.
[[nodiscard]] std::size_t FindTagPosition(std::string_view line);

// Repairs one line whose tag starts at `pos`:
// - NAME lines: the first blank that directly follows a "/" (behind the tag) is removed;
// - FAMC, FAMS, HUSB, WIFE and CHIL lines: a value that does not start with "@" (after the
//   blanks behind the tag) is put between "@" signs; the line may grow beyond kLineCapacity;
// - every other line stays as it is.
void RepairLine(std::string& line, std::size_t pos);

// The header line `line` with its character-set value replaced by `charset`, for a line that
// starts with "1 CHAR": everything behind the seventh character is replaced. A bare "1 CHAR"
// gets a blank before the value so that its tag stays intact.
void ReplaceCharset(std::string& line, std::string_view charset);
