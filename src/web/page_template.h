// Page templates: plain text files of the site owner ("head", "header", "footer") copied into
// and around every page, with a few escapes expanded. Shared by both web programs; each passes
// its own version text and output. The format is described in docs/templates.md.
//
// Escapes of a template line ("%" and the character behind it, letter case counts):
//   "%%"          a single "%"
//   "%d"          today's date: day, month name ("month.1" ... "month.12"), year
//   "%v"          the program's version text
//   "%i" NAME     the file NAME, copied as a template itself; NAME is quoted with ' or " (up to
//                 the same character again) or runs up to the next blank (which is written)
//   "%" other     "%" and that character unchanged
//   "%" at end    nothing
// Includes nest at most kMaxIncludeDepth deep; a deeper "%i" writes nothing, so a template that
// includes itself ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/bounded_text.h"
#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "localisation/language.h"

// The version texts "%v" writes.
inline constexpr std::string_view kTolvarVersion = "2.1";
inline constexpr std::string_view kVesmarkVersion = "1.5";

// The line both web programs write into the head of every page, so that a phone lays the page
// out at its own width instead of shrinking a desktop page.
inline constexpr std::string_view kViewportLine =
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";

// How many "%i" includes may stand inside each other below the template being copied.
inline constexpr std::size_t kMaxIncludeDepth = 8;

// Month names are cut to this many characters.
inline constexpr std::size_t kMonthNameCapacity = 32;

// A calendar day in local time.
struct CalendarDay {
  std::uint32_t year = 1980;
  std::uint32_t month = 1;  // 1-12; any other value writes the name of "month.0"
  std::uint32_t day = 1;
};

// Today in local time by the system clock (1 January 1980 when the clock cannot be read).
[[nodiscard]] CalendarDay Today();

// Everything a template expansion needs; the referenced objects outlive the expansion.
struct TemplateOutput {
  OutputSink& out;
  LanguageHandle language = nullptr;  // for the month names; nullptr writes the key's arguments
  std::string_view version;           // kTolvarVersion or kVesmarkVersion
  CalendarDay today = Today();        // what "%d" writes; tests pass a fixed day
};

// Writes "<day> <month name> <year>", for example "7 March 2005" (no leading zeros).
void WriteCurrentDate(OutputSink& out, LanguageHandle language, const CalendarDay& day);

// Writes one template line with its escapes expanded; no line end. The line is cut to
// kLongLineCapacity characters first. `includeDepth` counts the includes around this line
// (0 for a template copied by CopyTemplateFile).
void ExpandTemplateLine(const TemplateOutput& output, std::string_view line,
                        std::size_t includeDepth = 0);

// Copies the file `fileName` (relative to the working directory, cut to kLineCapacity characters)
// line by line through ExpandTemplateLine, each line ended with CR LF. Lines are cut at
// kLongLineCapacity characters, CR bytes are dropped, a last line without LF is written, and a
// line starting with Ctrl-Z (character 26) ends the copy. A file that cannot be opened writes
// nothing. Nothing is written when `includeDepth` exceeds kMaxIncludeDepth.
void CopyTemplateFile(const TemplateOutput& output, std::string_view fileName,
                      std::size_t includeDepth = 0);

// The CGI program's template `templateName` ("head", "header" or "footer") for the database and language
// of a request: the first existing file of
//   <dataDirectory><databaseName>.<templateName>.<languageCode>
//   <dataDirectory><databaseName>.<templateName>
//   <templateName>.<languageCode>
//   <templateName>
// copied with CopyTemplateFile. The last name is copied without testing it (a missing file writes
// nothing). Names that take the database name are skipped when the name is unsafe (or empty), and
// names that take the language code when the code is unsafe, so a request never picks a path.
void WritePageTemplate(const TemplateOutput& output, std::string_view templateName,
                       std::string_view databaseName, std::string_view languageCode,
                       std::string_view dataDirectory = DataDirectory());
