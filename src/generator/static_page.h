// The generated page: the frame, the templates and every individual of the database in file
// order, each as a full person section with its anchor, followed by the total.
//
// The person sections come from the one person renderer in its generator style, so the page
// links within itself ("#" and the identifier) and into the pages generated for other
// databases ("<name>.html#" and the identifier).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "generator/progress_line.h"
#include "localisation/language.h"
#include "render/privacy_rule.h"
#include "web/page_template.h"

// The character set the page declares when the database declares none.
inline constexpr std::string_view kDefaultPageCharset = "IBM850";

// The title of the page of `db`: the header's TITL line, else its FILE line (the first of each,
// when not empty), else `databaseName`; the file's text, cut to 256 characters. Moves the
// database's read position.
[[nodiscard]] std::string DatabaseTitle(GedcomDatabase& db, std::string_view databaseName);

// Writes the whole HTML page of `db`: head with the title (DatabaseTitle), the character set,
// kViewportLine and the "head" template, the body tag, the "header" template, WriteAllPeopleStatic, the "footer" template and the closing tags. `today` is
// what the templates' "%d" writes. `progress` (may be null) is told about every person written.
// `privacy` is the site's privacy rule (null: none). Write failures are kept by `out` for its
// Finish().
void WriteStaticPage(OutputSink& out, GedcomDatabase& db, std::string_view databaseName,
                     LanguageHandle language, const CalendarDay& today, ProgressLine* progress,
                     const PrivacyRule* privacy = nullptr);

// Writes every individual of `db` in file order, each followed by "<br><hr>", then "<p>" and the
// total. The database is the page's main database. The number of people written.
std::uint32_t WriteAllPeopleStatic(OutputSink& out, LanguageHandle language, GedcomDatabase& db,
                                   ProgressLine* progress, const PrivacyRule* privacy = nullptr);
