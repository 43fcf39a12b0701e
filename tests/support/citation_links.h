// Checks of a page's citations read back from its HTML: every mark has its entry and every entry
// a mark, anchors are unique, and no raw citation or media pointer line is left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// What is wrong with the citation links of `html`, one text per fault (empty: nothing):
// - a mark (href="#sourceS.N") whose entry (name="sourceS.N") is missing, or an entry whose back
//   link (href="#citeS.N") leads to no mark (name="citeS.N");
// - an anchor name written twice;
// - a link into the generated page's list of sources (href=#source:…) without its anchor.
[[nodiscard]] std::vector<std::string> CitationLinkFaults(std::string_view html);

// The lines of `html` that still show a citation or a media pointer in GEDCOM syntax
// ("SOUR @S1@", "OBJE @M1@"), for the failure message.
[[nodiscard]] std::vector<std::string> RawPointerLines(std::string_view html);

}  // namespace testing_support
