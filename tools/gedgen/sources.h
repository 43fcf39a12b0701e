// The sources of a synthetic family tree, in the proportions of real exports: source records
// (censuses, church registers, civil indexes, newspapers, gravestones, family bibles, draft
// registrations), a handful of repositories that keep them, and citations of the sources under
// the individuals, their names and events, and the families' marriages.
//
// About half of the people are cited at all. A cited person has a few documents (a census entry,
// a register entry ...), each cited with the same page, data text and quality on one or more of
// the person's lines, as export programs repeat a citation; a few people have a hundred
// documents and several hundred citations. Some citations are GEDCOM 5.5 text sources, the
// source described in the SOUR line itself, without a record.
//
// The writer draws from random streams of its own, so that the rest of the file is the same with
// and without sources. Deterministic for the seed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line_encoder.h"
#include "population.h"

// The lines of a record that citations stand under (at level 2).
enum class CitedLine {
  kName,
  kSex,
  kBirth,
  kChristening,
  kOccupation,
  kResidence,
  kDeath,
  kBurial,
  kMarriage
};

class SourceWriter {
 public:
  // The sources of a file of `individuals` people: one source record for about every 500 of
  // them, at least five.
  SourceWriter(std::uint64_t individuals, std::uint64_t seed, LineEncoder& encoder);
  SourceWriter(const SourceWriter&) = delete;
  SourceWriter& operator=(const SourceWriter&) = delete;

  // Starts the citations of individual `index` (0-based), named `who` in the data texts.
  void BeginPerson(std::uint32_t index, std::string_view who);
  // Starts the citations of family `index` (0-based), whose couple is `who`.
  void BeginFamily(std::uint32_t index, std::string_view who);
  // Writes the citations (at level 2) that stand under `line`, just written with its sub-lines,
  // of the record begun last.
  void CiteLine(CitedLine line);
  // Writes the citations at level 1 of the record begun last: its documents that none of its
  // lines cited, and now and then another one.
  void CiteRecord();

  // Writes the source records, then the repository records.
  void WriteRecords();

  [[nodiscard]] std::uint32_t SourceCount() const {
    return static_cast<std::uint32_t>(sources_.size());
  }
  [[nodiscard]] std::uint32_t RepositoryCount() const { return repositories_; }

 private:
  enum class Kind { kCensus, kRegister, kCivilIndex, kNewspaper, kGravestones, kBible, kDraft };
  struct Source {
    Kind kind = Kind::kCensus;
    std::uint32_t place = 0;  // index into Places()
    int year = 0;             // the census year, or the first year the source covers
  };
  // One document of a record, cited the same way on each line it supports.
  struct Document {
    std::int64_t source = -1;  // index into sources_; -1 for a text source
    std::string page;          // the PAGE text, or the description of a text source
    std::string text;          // the data text, or a text source's second line; empty when none
    int quality = -1;          // QUAY 0 to 3; -1 when none
    bool cited = false;        // cited on one of the record's lines
  };

  void Begin(Random random, std::uint32_t documents, std::string_view who);
  [[nodiscard]] Document MakeDocument(std::string_view who);
  [[nodiscard]] std::string PageText(const Source& source);
  void WriteCitation(int level, Document& document);
  void WriteSource(std::uint32_t index);
  void WriteRepository(std::uint32_t index);
  void Line(int level, std::string_view tag, std::string_view value = {});
  // `text` as the value of a `tag` line, the rest in CONC lines one level deeper.
  void LongLine(int level, std::string_view tag, std::string_view text);

  std::uint64_t seed_;
  LineEncoder& encoder_;
  std::vector<Source> sources_;
  std::uint32_t repositories_;
  Random random_;
  std::vector<Document> documents_;
  std::string line_;
};
