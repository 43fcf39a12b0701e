// The person heading: a person's name and life span as one piece of HTML, the heading of a
// person's section, the title of a person's page and of the entries of the complete lists.
#pragma once

#include <string>

#include "gedcom/record_tree.h"
#include "render/page.h"

// The display name of the first NAME line of `record` as HTML text, or the text of
// "Person.NoName" when there is none; then, when the record has a life span, "&nbsp;&nbsp;" and
// the life span ("John Smith&nbsp;&nbsp;1850 - 1921"). Cut to kLineCapacity characters. The
// record is only read: its NAME line stays for the pedigree chart at the root of the section.
// For a private person the page's privacy rule may put the text of "Person.PrivateName" in place
// of the name and leave out the life span (privacy_rule.h).
[[nodiscard]] std::string PersonHeading(const Page& page, const RecordNode* record);

// The same heading, not cut.
[[nodiscard]] std::string PersonHeadingOfRecord(const Page& page, const RecordNode* record);
