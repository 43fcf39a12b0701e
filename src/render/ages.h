// Ages at an event ("AGE 25y 3m", "AGE < 1y", "AGE INFANT") in words of the page language.
#pragma once

#include <string>
#include <string_view>

#include "localisation/language.h"

// The words of an age value, as page HTML: each part "Ny", "Nm", "Nw", "Nd" as "Age.years" …
// "Age.days" (or the singular keys "Age.year" … "Age.day" for 1) with the number, joined by
// blanks; a leading "<" or ">" gives "Age.less" or "Age.more" around them; 5.5.1's words CHILD,
// INFANT and STILLBORN give "Age.CHILD", "Age.INFANT" and "Age.STILLBORN". A value that is none
// of these (a bare number, other words) is shown as written, made HTML text. Empty for an empty
// value.
[[nodiscard]] std::string AgePhraseHtml(LanguageHandle language, std::string_view age);
