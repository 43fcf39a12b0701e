// The picture of a person or a family: the first OBJE sub-record, floating at the right.
#pragma once

#include <string_view>

#include "gedcom/record_tree.h"
#include "render/page.h"

// Takes the first OBJE out of `*list` and writes its FILE as <img style="float: right;" src=...
// alt=... title=...>. A path that does not begin with "/images" (any letter case) becomes
// "/images/" and its part after the last "/". A person's picture without TITL is titled with
// `heading` (page HTML, as the person section's heading); a family's picture gets a title only
// from its TITL. Nothing is written without an OBJE or with an empty FILE; further OBJE lines
// stay in the list.
void WriteImage(const Page& page, RecordList* list, std::string_view heading, bool family);
