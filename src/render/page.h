// What every writer of one page needs: where the page goes, how it looks (page_style.h), the
// language of its texts, the chart width of the request and, for the generated pages, the
// database the page belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/bounded_text.h"
#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "localisation/language.h"
#include "render/page_style.h"
#include "render/privacy_rule.h"

// Widths of the pedigree chart: the request's width 0 means the default, and larger widths are
// held at the maximum.
inline constexpr std::uint32_t kDefaultChartWidth = 120;
inline constexpr std::uint32_t kMaxChartWidth = 500;

class PageSources;
class RecordSummaries;

// A page being written. The page holds references only: the sink, the style and the databases
// outlive it; the language handle stays open while the page is written.
struct Page {
  OutputSink& out;
  const PageStyle& style;
  LanguageHandle language = nullptr;
  // The chart width the request asked for (0 = not given); also carried in CGI links.
  std::uint32_t width = 0;
  // The generated page's own database: links to people of any other database lead into that
  // database's generated file. Unused by the CGI page.
  const GedcomDatabase* mainDatabase = nullptr;
  // The page declares UTF-8: budgets count characters (a letter with its combining marks is
  // one), and cuts never split one. Otherwise a byte is a character.
  bool utf8 = false;
  // The site's privacy rule (privacy_rule.h); null: no rule, only "RESN PRIVACY" lines make a
  // person private.
  const PrivacyRule* privacy = nullptr;
  // Summaries of one database's people and families that a page writing many sections keeps
  // (record_summaries.h); null: every linked record is read where it is needed.
  RecordSummaries* summaries = nullptr;
  // What the sections of the page share about the sources they cite (citations.h): the numbering
  // of sections for unique anchors, the source titles read, the sources cited. Null: each
  // section numbers its anchors 1 and reads the titles it writes.
  PageSources* sources = nullptr;
};

// The chart width a page uses: the style's fixed width, else the request's (0: the default,
// above the maximum: the maximum).
[[nodiscard]] std::uint32_t ChartWidth(const Page& page);

// The text of `key`, cut to `capacity` characters, with its "%a" replaced by `html` (page HTML,
// not cut). The lookup fills the placeholder with a mark that `html` then replaces, so that a "%"
// in a name is never taken for a placeholder.
[[nodiscard]] std::string GetTextWithHtml(const Page& page, std::string_view key,
                                          std::string_view html,
                                          std::size_t capacity = kLineCapacity);
