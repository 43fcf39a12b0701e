// Record trees built from GEDCOM text in memory, so that tests of the renderers need no files.
#pragma once

#include <string_view>

#include "gedcom/record_tree.h"

namespace testing_support {

// The record tree of `lines` ("1 NAME John /Smith/\n2 GIVN John\n1 SEX M\n"): the lines of level 1
// and deeper, as ReadRecordTree builds them from a file (a jump of more than one level gets
// empty placeholder nodes; a line without level ends the tree). Lines end with "\n" or "\r\n".
[[nodiscard]] RecordList RecordTreeFromText(std::string_view lines);

}  // namespace testing_support
