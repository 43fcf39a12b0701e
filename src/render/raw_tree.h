// The page form of a record tree: what a section did not show itself is written line by line,
// indented by level, so that no data of a record is ever hidden.
#pragma once

#include <cstdint>

#include "gedcom/record_tree.h"
#include "render/page.h"

// Writes the text of one line as HTML text; a line whose value is "@VOID@" as its tag and the
// text of "Person.Unknown", since it names no record.
void WriteRawLineText(const Page& page, std::string_view text);

// Starts a raw line: "<br>" and 4 x `levels` "&nbsp;".
void WriteRawLineStart(const Page& page, std::uint64_t levels);

// Writes each node of `list` in order as "<br>", 4 x indent "&nbsp;", its text (as HTML text)
// (WriteRawLineText) and a line end, then its children with indent + 1. The tree is only read;
// the caller frees it.
// Walks without recursion, so the deepest record the reader builds cannot exhaust the stack.
void WriteRawTree(const Page& page, const RecordNode* list, std::uint32_t indent);
