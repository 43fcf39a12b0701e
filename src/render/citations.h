// Citations of sources: the numbered marks after the lines they support and the list of sources
// at the end of a section, as footnotes.
//
// A citation is a SOUR line under a record, a name, an event or a family: a pointer to a source
// record ("@S1@", or "@other:S1@" in another database) with the page, date, text, quality and notes
// of this citation below it, or, as GEDCOM 5.5 allowed, the description of the source as the line's
// text with its CONT and CONC lines. A section gathers the citations it meets in a CitationList:
// each citation gives a mark "[n]" where the line it supports is written, equal citations (the same
// source with the same page) share one number, and the list of all of them follows at the end of
// the section. Marks link to their entries and back; the anchors carry the section's number on the
// page (PageSources), so that pages holding many sections have every anchor once.
//
// The title of a source record links to the source's own page (the CGI program), or to the entry
// of the source at the end of the generated page, where every cited source is written once
// (PageSources::Cited).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"

// What an entry shows of a source record.
struct SourceSummary {
  bool found = false;
  std::string title;  // TITL, else ABBR (with continuations); empty when neither
  std::string author;
  std::string publication;
};

// The summary of source record `id` of `database` (read through the index; a record that is not
// there, or is not a source, gives found false).
[[nodiscard]] SourceSummary ReadSourceSummary(GedcomDatabase* database, std::string_view id);

// A source record cited on a page.
struct CitedSource {
  GedcomDatabase* database = nullptr;
  std::string id;
};

// What the sections of one page share about sources: the count of sections (for anchors), the
// summaries of source records read so far, and the sources cited anywhere on the page, each once,
// in the order of their first citation. The summaries kept stop at a fixed number; those beyond it
// are read each time.
class PageSources {
 public:
  explicit PageSources(std::size_t mostSummaries = 100000) : mostSummaries_(mostSummaries) {}

  // The number of the next section that lists sources: 1, 2, 3 … on this page.
  std::uint32_t NextSection() { return ++sections_; }

  // The summary of source `id` of `database`, from memory when read before.
  const SourceSummary& Summary(GedcomDatabase* database, std::string_view id);

  // Remembers that source `id` of `database` is cited on the page (once for each source).
  void NoteCited(GedcomDatabase* database, std::string_view id);
  [[nodiscard]] const std::vector<CitedSource>& Cited() const { return cited_; }

 private:
  static std::string Key(const GedcomDatabase* database, std::string_view id);

  std::uint32_t sections_ = 0;
  std::size_t mostSummaries_;
  std::unordered_map<std::string, SourceSummary> summaries_;
  SourceSummary uncached_;
  std::unordered_map<std::string, std::size_t> citedIndex_;
  std::vector<CitedSource> cited_;
};

// The name of the generated page's anchor of a cited source: "source:" and the identifier, with
// the database name and ":" before the identifier for another database than the page's own.
[[nodiscard]] std::string SourceAnchorName(const Page& page, const GedcomDatabase* database,
                                           std::string_view id);

// The citations of one section.
class CitationList {
 public:
  // The citations of records of `database`; takes the section's number from the page's
  // PageSources (the number 1 without one).
  CitationList(const Page& page, GedcomDatabase* database);
  CitationList(const CitationList&) = delete;
  CitationList& operator=(const CitationList&) = delete;

  // Takes every SOUR line out of `*list` (the sub-records of a record, a name or an event) and
  // gives the marks of their citations as page HTML (each number once), empty when there is none.
  // With `more` (not null), the SOUR lines of that list too, as the marks of one line.
  [[nodiscard]] std::string TakeMarks(RecordList* list, RecordList* more = nullptr);

  // Writes the marks of TakeMarks.
  void WriteMarks(RecordList* list);

  // Writes the lines of `*list` and their descendants raw (as WriteRawTree, from `indent` levels
  // of four no-break spaces), each SOUR line below them as a mark behind its line instead, and
  // frees the list.
  void WriteRawLines(RecordList* list, std::uint32_t indent);

  // True when the section has cited nothing.
  [[nodiscard]] bool Empty() const { return entries_.empty(); }

  // Writes the list of sources: a heading "<hN>" with the text of "Source.Heading" (N = `level`),
  // then one entry per number. Nothing when the section cited nothing.
  void WriteList(int level);

 private:
  struct Entry {
    GedcomDatabase* database = nullptr;  // of the source record; of the section for a text
    std::string id;                      // the source record's identifier; empty for a text
    std::string text;                    // the description of a source without a record
    std::string page;                    // the citation's PAGE with its continuations
    RecordList details;                  // what else the citation holds (date, text, notes …)
    bool marked = false;                 // a mark with the entry's anchor was written
  };

  // Files one citation (the SOUR line's value and sub-records); gives its number.
  std::size_t Add(std::string_view value, RecordList children);
  void AppendMark(std::size_t number, std::string* html);
  void WriteEntry(std::size_t number, Entry& entry);
  void WriteTitle(const Entry& entry);
  // The text of language key `key` ("Source.Page"), looked up once for the list's entries; valid
  // until the next call.
  const std::string& Label(std::string_view key);

  const Page& page_;
  GedcomDatabase* database_;
  std::uint32_t section_;
  std::vector<Entry> entries_;
  std::vector<std::pair<std::string, std::string>> labels_;  // key and text, as looked up so far
};
