// Addresses on the web (WWW lines, media files given by URL) as links: only http and https
// addresses ever become the target of a link; any other text, "javascript:" among them, stays
// text.
#pragma once

#include <string_view>

#include "render/page.h"

// True when `url` begins with "http://" or "https://" (letters in any case).
[[nodiscard]] bool IsWebAddress(std::string_view url);

// Writes `url` as a link to itself with `text` (the address when empty) as the link text, or as
// HTML text when it is not a web address.
void WriteWebLink(const Page& page, std::string_view url, std::string_view text = {});
