// Writing outside text into HTML: element text, quoted and unquoted attribute values, and URL
// components. Everything a page takes from a GEDCOM file or a request goes through one of these;
// language texts and templates are the site owner's HTML and are written as they are.
#pragma once

#include <string>
#include <string_view>

#include "foundation/output_sink.h"

// Writes `text` as element text: "&", "<" and ">" as character references. Double quotes stay
// (a nickname in quotes reads as written).
void WriteHtmlText(OutputSink& out, std::string_view text);

// Writes `text` inside a double-quoted attribute value: "&", "<", ">" and the double quote as
// character references.
void WriteHtmlAttribute(OutputSink& out, std::string_view text);

// Writes `text` as one component of a URL query or path: every byte other than the letters, the
// digits and "-", "_", ".", "~" as "%" and two upper-case hex digits. The result holds no
// character that HTML would read, so it can stand in a quoted attribute as it is.
void WriteUrlComponent(OutputSink& out, std::string_view text);

// Writes `text` into an attribute value written without quotes (the generated pages' href=#id):
// every byte other than the letters, the digits and "-", "_", ".", ":" is percent-encoded, so no
// value can end the attribute or add another one.
void WriteUnquotedAttribute(OutputSink& out, std::string_view text);

// Appends `text` to `*html` as WriteHtmlText writes it, for HTML that is built before it is
// written (a heading that holds a name).
void AppendHtmlText(std::string* html, std::string_view text);

// `text` as WriteHtmlText and as WriteHtmlAttribute write it, as a string: for HTML that is built
// before it is written (a title, a language text with the value put in).
[[nodiscard]] std::string HtmlText(std::string_view text);
[[nodiscard]] std::string HtmlAttributeText(std::string_view text);
