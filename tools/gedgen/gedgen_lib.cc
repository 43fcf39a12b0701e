/*
 * Writes a made-up family tree as a GEDCOM file whose size, seed, character set and line ends come
 * from the command line. The arguments become options, the options a population, and RecordWriter
 * turns its people and families into lines that go through one LineEncoder to the output. People,
 * families and notes each draw from a generator started from the seed and their own number, so the
 * place of a record in the file does not change its random choices. An optional SourceWriter
 * shares the encoder, and its citations must be requested at the right point among the lines of a
 * record.
 */
#include "gedgen_lib.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>
#include <vector>

#include "line_encoder.h"
#include "name_pools.h"
#include "population.h"
#include "sources.h"
#include "text_pieces.h"

namespace {

// Lines longer than this are continued with CONC, as GEDCOM writers do.
constexpr std::size_t kNotePieceLength = 200;

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Writes the records line by line through the encoder.
class RecordWriter {
 public:
  // `sources` (null when the file has none) writes the citations where they belong.
  RecordWriter(const GedgenOptions& options, const Population& population, LineEncoder& encoder,
               SourceWriter* sources)
      : options_(options),
        people_(population.People()),
        families_(population.Families()),
        encoder_(encoder),
        sources_(sources),
        noteRecords_(static_cast<std::uint32_t>(people_.size() / 40 + 1)) {}

  void WriteHeader() {
    Line(0, "HEAD");
    Line(1, "SOUR", "GEDGEN");
    Line(2, "NAME", "Synthetic family tree");
    Line(2, "VERS", "1.0");
    Line(1, "DEST", "ANY");
    Line(1, "DATE", "1 JAN 2024");
    Line(1, "SUBM", "@SUBM1@");
    Line(1, "GEDC");
    Line(2, "VERS", "5.5.1");
    Line(2, "FORM", "LINEAGE-LINKED");
    // The value must name the character set the encoder uses; both take it from the same option.
    switch (options_.charset) {
      case GedgenCharset::kUtf8:
        Line(1, "CHAR", "UTF-8");
        break;
      case GedgenCharset::kAnsel:
        Line(1, "CHAR", "ANSEL");
        break;
      // Both byte orders are declared by the same value, so this line does not tell them apart.
      case GedgenCharset::kUtf16Le:
      case GedgenCharset::kUtf16Be:
        Line(1, "CHAR", "UNICODE");
        break;
    }
    // The record that the SUBM pointer above refers to; its identifier is passed as part of the
    // tag.
    Line(0, "@SUBM1@ SUBM");
    Line(1, "NAME", "Synthetic Data");
  }

  // The draws come from one sequence, so adding, removing or moving one changes the random choices
  // after it in this record, but not those in other records.
  void WritePerson(std::uint32_t index) {
    const Person& person = people_[index];
    // The product wraps at 64 bits. The generator depends on the index alone, not on when the
    // shuffled order reaches this person.
    Random random(options_.seed * 0x100000001B3ull + index);
    const std::string given((person.male ? MaleNames() : FemaleNames())[person.given]);
    const std::string& surname = Surnames()[person.surname];
    // Comes before the first citation request of the record.
    if (sources_ != nullptr) sources_->BeginPerson(index, given + " " + surname);
    // Indexes start at 0 and identifiers at 1: person 0 is @I1@. Pointers from other records add
    // the same 1.
    Level0('I', index + 1, "INDI");
    Line(1, "NAME", given + " /" + surname + "/");
    Line(2, "GIVN", given);
    Line(2, "SURN", surname);
    Cite(CitedLine::kName);
    Line(1, "SEX", person.male ? "M" : "F");
    Cite(CitedLine::kSex);
    // A death year of 0 stands for a person still alive.
    const bool living = person.deathYear == 0;
    // A living person born after 1930 gets the line in about 60.4 percent of cases: 60, plus 1
    // percent of the remaining 40. For others it is 1 percent.
    if ((living && person.birthYear > 1930 && random.Percent(60)) || random.Percent(1)) {
      Line(1, "RESN", "PRIVACY");
    }
    Event(random, "BIRT", person.birthYear);
    Cite(CitedLine::kBirth);
    if (random.Percent(25)) {
      Event(random, "CHR", person.birthYear);
      Cite(CitedLine::kChristening);
    }
    // An occupation or residence needs an adult: a living person must have reached 20 by the
    // present year, a dead one must have lived about 16 years. Born 1900 and died 1915 gives
    // neither; died 1916 may give both.
    const int adultYear = person.birthYear + 20;
    if (!living || adultYear <= kPresentYear) {
      if (person.deathYear == 0 || person.deathYear - person.birthYear >= 16) {
        if (random.Percent(45)) {
          Line(1, "OCCU", random.Pick(Occupations()));
          Cite(CitedLine::kOccupation);
        }
        if (random.Percent(15)) {
          Residence(random, person);
          Cite(CitedLine::kResidence);
        }
      }
    }
    if (!living) {
      Event(random, "DEAT", person.deathYear);
      Cite(CitedLine::kDeath);
      if (random.Percent(40)) {
        Event(random, "BURI", person.deathYear);
        Cite(CitedLine::kBurial);
      }
    }
    if (random.Percent(10)) InlineNote(random, 1);
    if (random.Percent(8)) {
      // Numbers run from 1 to noteRecords_, the range WriteNoteRecords writes. The draw for the
      // other database is made even when there is none; the pointer then stays in this file.
      const std::uint32_t note = random.Below(noteRecords_) + 1;
      Line(1, "NOTE", Pointer('N', note, random.Percent(20)));
    }
    if (random.Percent(8)) {
      Line(1, "OBJE");
      Line(2, "FILE", "media/I" + std::to_string(index + 1) + ".jpg");
      Line(2, "FORM", "jpg");
      Line(2, "TITL", "Portrait of " + given + " " + surname);
    }
    // A family known here goes before any other. Only a person from outside without one may point
    // into the other database, at a family number up to a third of the number of people plus one.
    // That chance is drawn only when another database is named, so naming one can change the later
    // draws of such a person.
    if (person.famc != kNone) {
      Line(1, "FAMC", Pointer('F', static_cast<std::uint32_t>(person.famc) + 1, false));
    } else if (person.fromOutside && !options_.otherDatabase.empty() && random.Percent(15)) {
      // Parents recorded in the other database.
      Line(1, "FAMC", Pointer('F', random.Below(people_.size() / 3 + 1) + 1, true));
    }
    // Slots without a family hold kNone and are passed over.
    for (const std::int32_t family : person.fams) {
      if (family != kNone)
        Line(1, "FAMS", Pointer('F', static_cast<std::uint32_t>(family) + 1, false));
    }
    // Cites for the person as a whole, after the events have had their own citations.
    if (sources_ != nullptr) sources_->CiteRecord();
    Line(1, "_UID", Uid(random));
    Line(1, "RIN", std::to_string(index + 1));
    Change(random);
  }

  // Husband and wife are used as indexes without a test for kNone, so a family must have both.
  void WriteFamily(std::uint32_t index) {
    const Family& family = families_[index];
    Random random(options_.seed * 0xC2B2AE3D27D4EB4Full + index);
    if (sources_ != nullptr) {
      sources_->BeginFamily(index, FullName(family.husband) + " and " + FullName(family.wife));
    }
    Level0('F', index + 1, "FAM");
    Line(1, "HUSB", Pointer('I', family.husband + 1, false));
    Line(1, "WIFE", Pointer('I', family.wife + 1, false));
    Event(random, "MARR", family.marriageYear);
    Cite(CitedLine::kMarriage);
    // The comma joins both lines into one statement, which keeps the DATE under the condition too.
    // A year of 0 means no divorce.
    if (family.divorceYear != 0)
      Line(1, "DIV"), Line(2, "DATE", std::to_string(family.divorceYear));
    // The children of a family are neighbours in the list of people: firstChild 10 and childCount
    // 3 give @I11@, @I12@ and @I13@.
    for (std::uint32_t i = 0; i < family.childCount; ++i) {
      Line(1, "CHIL", Pointer('I', family.firstChild + i + 1, false));
    }
    if (sources_ != nullptr) sources_->CiteRecord();
    Line(1, "RIN", std::to_string(index + 1));
    Change(random);
  }

  void WriteNoteRecords() {
    for (std::uint32_t i = 0; i < noteRecords_; ++i) {
      Random random(options_.seed * 0x9E3779B97F4A7C15ull + i);
      // Only begins the line. NoteText adds the text and emits it, so nothing else may use line_
      // in between.
      line_ = "0 @N" + std::to_string(i + 1) + "@ NOTE";
      NoteText(random, 0);
    }
  }

  void WriteTrailer() { Line(0, "TRLR"); }

 private:
  // Call it after the event's own lines and before the next line of level 1, since GEDCOM attaches
  // a line to the nearest one above it with a lower level. Does nothing without sources.
  void Cite(CitedLine line) {
    if (sources_ != nullptr) sources_->CiteLine(line);
  }

  // "Given Surname" of person `index`.
  std::string FullName(std::uint32_t index) const {
    const Person& person = people_[index];
    std::string name((person.male ? MaleNames() : FemaleNames())[person.given]);
    name.push_back(' ');
    name += Surnames()[person.surname];
    return name;
  }

  void Line(int level, std::string_view tag, std::string_view value = {}) {
    encoder_.EmitTagged(level, tag, value);
  }

  // A record's identifier stands before its tag, as in "0 @I12@ INDI", unlike the lines that Line
  // writes.
  void Level0(char kind, std::uint32_t number, std::string_view tag) {
    line_.assign("0 @");
    line_.push_back(kind);
    AppendNumber(number);
    line_.append("@ ");
    line_.append(tag);
    encoder_.Emit(line_);
  }

  void AppendNumber(std::uint64_t number) {
    char digits[24];
    // The largest 64-bit number has 20 digits, so the buffer suffices. to_chars writes no
    // terminating NUL; the end comes from result.ptr.
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    line_.append(digits, result.ptr);
  }

  // "@F12@", or "@NAME:F12@" into the other database when asked and there is one.
  std::string Pointer(char kind, std::uint64_t number, bool elsewhere) const {
    std::string pointer = "@";
    if (elsewhere && !options_.otherDatabase.empty()) pointer += options_.otherDatabase + ":";
    pointer.push_back(kind);
    pointer += std::to_string(number) + "@";
    return pointer;
  }

  // Day, month and kind are drawn even when the form leaves them out. Days stop at 28, so they
  // exist in every month.
  static std::string Date(Random& random, int year) {
    const std::string day = std::to_string(random.Between(1, 28)) + " ";
    const std::string month = std::string(kMonths[random.Below(12)]) + " ";
    const std::string y = std::to_string(year);
    // Of 100 values, 70 give a full date, 8 month and year, 6 the year, 7 ABT, 3 BEF, 2 AFT and
    // the last 4 a range. Each test relies on the ones before it having failed.
    const std::uint32_t kind = random.Below(100);
    if (kind < 70) return day + month + y;
    if (kind < 78) return month + y;
    if (kind < 84) return y;
    if (kind < 91) return "ABT " + y;
    if (kind < 94) return "BEF " + day + month + y;
    if (kind < 96) return "AFT " + y;
    return "BET " + y + " AND " + std::to_string(year + random.Between(1, 3));
  }

  // Leaves the event open at level 1, so that a citation requested next still belongs to it.
  void Event(Random& random, std::string_view tag, int year) {
    Line(1, tag);
    Line(2, "DATE", Date(random, year));
    if (random.Percent(85)) Line(2, "PLAC", random.Pick(Places()));
  }

  void Residence(Random& random, const Person& person) {
    Line(1, "RESI");
    const int from = person.birthYear + random.Between(20, 40);
    const int until = from + random.Between(1, 15);
    // The end is named only when it is neither after the present year nor after the death. From
    // 1930 until 1940 with a death in 1935 becomes "FROM 1930".
    const bool ended =
        until <= kPresentYear && (person.deathYear == 0 || until <= person.deathYear);
    Line(2, "DATE", "FROM " + std::to_string(from) + (ended ? " TO " + std::to_string(until) : ""));
    const std::string_view place = random.Pick(Places());
    // The town is the part before the first comma; without a comma find gives npos and the whole
    // place is taken.
    const std::string_view town = place.substr(0, place.find(','));
    Line(2, "ADDR",
         std::to_string(random.Between(1, 120)) + " " + std::string(random.Pick(Streets())));
    Line(3, "CONT", town);
    Line(3, "CITY", town);
  }

  // A note of one to five sentences as the value of a NOTE line at `level` (0: the line is
  // already in line_ and the text follows it), continued with CONC and CONT lines.
  void InlineNote(Random& random, int level) {
    line_.clear();
    line_.push_back(static_cast<char>('0' + level));
    line_.append(" NOTE");
    NoteText(random, level);
  }

  // Expects line_ to hold the start of the line up to its tag, without a blank behind it. The
  // level must be at most 8, since the level of the continuation lines is written as one digit.
  void NoteText(Random& random, int level) {
    const int paragraphs = random.Percent(25) ? 2 : 1;
    const char child = static_cast<char>('0' + level + 1);
    for (int p = 0; p < paragraphs; ++p) {
      std::string text;
      const int sentences = random.Between(1, 5);
      for (int s = 0; s < sentences; ++s) {
        if (!text.empty()) text.push_back(' ');
        text.append(random.Pick(NotePhrases()));
      }
      // The first paragraph continues the line already begun; a second one starts a CONT line,
      // which readers turn into a line break.
      if (p > 0) {
        line_.assign(1, child);
        line_.append(" CONT");
      }
      // Long text goes on in CONC lines.
      std::string_view rest = text;
      line_.push_back(' ');
      line_.append(TakePiece(&rest, kNotePieceLength));
      encoder_.Emit(line_);
      // CONC pieces are joined without a blank, so the pieces must hold the text's own blanks. 450
      // bytes need at least three lines: 200, 200 and 50. The loop ends because TakePiece shortens
      // rest, which is a view into text.
      while (!rest.empty()) {
        line_.assign(1, child);
        line_.append(" CONC ");
        line_.append(TakePiece(&rest, kNotePieceLength));
        encoder_.Emit(line_);
      }
    }
  }

  // Two 64-bit draws give 32 hexadecimal digits, lowest four bits first: a draw ending in 1A
  // begins with "A1".
  static std::string Uid(Random& random) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uid;
    for (int i = 0; i < 2; ++i) {
      std::uint64_t bits = random.Next();
      for (int d = 0; d < 16; ++d, bits >>= 4) uid.push_back(kHex[bits & 0xF]);
    }
    return uid;
  }

  void Change(Random& random) {
    Line(1, "CHAN");
    Line(2, "DATE",
         std::to_string(random.Between(1, 28)) + " " + std::string(kMonths[random.Below(12)]) +
             " " + std::to_string(random.Between(1998, 2023)));
    // Eight characters are used and no NUL is written, hence the explicit length below. Dividing
    // by ten gives the leading zero: 9 becomes "09".
    char time[9];
    const int h = random.Between(0, 23), m = random.Between(0, 59), s = random.Between(0, 59);
    time[0] = static_cast<char>('0' + h / 10);
    time[1] = static_cast<char>('0' + h % 10);
    time[2] = ':';
    time[3] = static_cast<char>('0' + m / 10);
    time[4] = static_cast<char>('0' + m % 10);
    time[5] = ':';
    time[6] = static_cast<char>('0' + s / 10);
    time[7] = static_cast<char>('0' + s % 10);
    Line(3, "TIME", std::string_view(time, 8));
  }

  // Held by reference, so the options, the population and the encoder must outlive the writer.
  const GedgenOptions& options_;
  const std::vector<Person>& people_;
  const std::vector<Family>& families_;
  LineEncoder& encoder_;
  SourceWriter* sources_;
  // One record per 40 people plus one, so 1000 people give 26. It is at least 1, which gives the
  // draw of a note number something to choose from.
  std::uint32_t noteRecords_;
  // Shared buffer for the line being built. Level0 and the note methods overwrite it, so a line
  // must be emitted before another is started.
  std::string line_;
};

// The whole text must be an unsigned decimal number: empty text, signs, blanks and overflow are
// refused. "12x" is refused as well, but only after *value has become 12, so callers must not use
// the value after a failure.
bool ParseCount(std::string_view text, std::uint64_t* value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string_view GedgenUsage() {
  return "usage: gedgen N [--seed S] [--charset utf8|ansel|utf16le|utf16be] [--other-db NAME] "
         "[--line-end lf|crlf|cr|lfcr] [--crlf] [--sources] [-o FILE]\n"
         "  --sources  also source and repository records, and citations of the sources under "
         "people, events and families";
}

std::string_view LineEndText(GedgenLineEnd lineEnd) {
  switch (lineEnd) {
    case GedgenLineEnd::kLf:
      return "\n";
    case GedgenLineEnd::kCrLf:
      return "\r\n";
    case GedgenLineEnd::kCr:
      return "\r";
    case GedgenLineEnd::kLfCr:
      return "\n\r";
  }
  // Reached only by a value outside the enumeration.
  return "\n";
}

// Reads from left to right, so a later option replaces an earlier one: "--crlf --line-end lf" ends
// lines with LF. Unknown words, a second count and a missing count give nullopt.
std::optional<GedgenOptions> ParseGedgenArguments(std::span<const std::string_view> arguments) {
  GedgenOptions options;
  bool haveCount = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // An option without its value matches no branch of its own, fails as a number and is refused.
    // With a value, the next argument is taken whatever it looks like, even when it begins with
    // "-".
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--crlf") {
      options.lineEnd = GedgenLineEnd::kCrLf;
    } else if (argument == "--sources") {
      options.sources = true;
    } else if (argument == "--line-end" && hasValue) {
      const std::string_view name = arguments[++i];
      if (name == "lf") {
        options.lineEnd = GedgenLineEnd::kLf;
      } else if (name == "crlf") {
        options.lineEnd = GedgenLineEnd::kCrLf;
      } else if (name == "cr") {
        options.lineEnd = GedgenLineEnd::kCr;
      } else if (name == "lfcr") {
        options.lineEnd = GedgenLineEnd::kLfCr;
      } else {
        return std::nullopt;
      }
    } else if (argument == "--seed" && hasValue) {
      if (!ParseCount(arguments[++i], &options.seed)) return std::nullopt;
    } else if (argument == "--charset" && hasValue) {
      const std::string_view name = arguments[++i];
      if (name == "utf8") {
        options.charset = GedgenCharset::kUtf8;
      } else if (name == "ansel") {
        options.charset = GedgenCharset::kAnsel;
      } else if (name == "utf16le") {
        options.charset = GedgenCharset::kUtf16Le;
      } else if (name == "utf16be") {
        options.charset = GedgenCharset::kUtf16Be;
      } else {
        return std::nullopt;
      }
    } else if (argument == "--other-db" && hasValue) {
      options.otherDatabase = arguments[++i];
      // An empty name already means that there is no other database.
      if (options.otherDatabase.empty()) return std::nullopt;
    } else if (argument == "-o" && hasValue) {
      options.outputFile = arguments[++i];
    } else if (!haveCount && ParseCount(argument, &options.individuals)) {
      haveCount = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveCount) return std::nullopt;
  return options;
}

void WriteSyntheticGedcom(const GedgenOptions& options, OutputSink& out) {
  const Population population(options.individuals, options.seed);
  LineEncoder encoder(out, options.charset, options.lineEnd);
  std::optional<SourceWriter> sources;
  // Shares the encoder with the writer below, so citations land between the lines of the record
  // being written.
  if (options.sources) sources.emplace(options.individuals, options.seed, encoder);
  RecordWriter writer(options, population, encoder, sources ? &*sources : nullptr);
  // Has to come before the first line, since it belongs at the start of the output.
  encoder.WriteMark();
  writer.WriteHeader();
  // Individuals in random order, so that a sorted file is the sorter's work.
  std::vector<std::uint32_t> order(population.People().size());
  std::iota(order.begin(), order.end(), 0u);
  // A generator of its own, so the shuffle takes no draws from the records.
  Random shuffle(options.seed ^ 0x5DEECE66Dull);
  // Each round swaps the last open place with a random one up to and including itself: of four
  // people, place 3 with one of 0 to 3, then place 2 with one of 0 to 2. Identifiers come from the
  // index, so person 7 stays @I8@ wherever it lands. With fewer than two people nothing is
  // swapped.
  for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[shuffle.Below(i)]);
  for (const std::uint32_t index : order) writer.WritePerson(index);
  for (std::uint32_t i = 0; i < population.Families().size(); ++i) writer.WriteFamily(i);
  writer.WriteNoteRecords();
  if (sources) sources->WriteRecords();
  // GEDCOM ends at TRLR, so new kinds of records belong before it.
  writer.WriteTrailer();
}
