// The synthetic GEDCOM generator: command line, determinism, character sets, a family tree whose
// pointers and dates hold together, and the sources that the option adds to the same file.
#include "gedgen_lib.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gedcom/charset.h"
#include "gedcom/database.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/record_kinds.h"
#include "support/data_directory.h"
#include "support/test_support.h"

using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Runs the generator into memory. The result of Finish is checked with EXPECT because the ASSERT
// macros cannot be used in a function that returns a value.
std::string Generate(GedgenOptions options) {
  std::string bytes;
  OutputSink out(&bytes);
  WriteSyntheticGedcom(options, out);
  EXPECT_TRUE(out.Finish());
  return bytes;
}

GedgenOptions Options(std::uint64_t individuals, std::uint64_t seed) {
  GedgenOptions options;
  options.individuals = individuals;
  options.seed = seed;
  return options;
}

// Splits at LF and drops it. The text must end in LF: the position after the last one then equals
// the size, which ends the loop. A CR would stay in its line, so this suits the plain line end
// only.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Counts occurrences that do not overlap, as the search goes on behind each hit. The piece must
// not be empty, or the position would not advance.
std::size_t Count(const std::string& bytes, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = bytes.find(piece, at)) != std::string::npos; at += piece.size()) {
    ++count;
  }
  return count;
}

// The FNV-1a hash of `bytes`.
std::uint64_t Hash(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
  return hash;
}

// The level of a line, the tag and the value behind it.
struct LineParts {
  int level = -1;
  std::string tag;
  std::string value;
};

LineParts Parts(const std::string& line) {
  LineParts parts;
  std::string rest = line;
  parts.level = static_cast<int>(ParseLevel(&rest));
  const std::size_t blank = rest.find(' ');
  parts.tag = rest.substr(0, blank);
  if (blank != std::string::npos) parts.value = rest.substr(blank + 1);
  return parts;
}

// `lines` without the citations (each SOUR line below level 0 outside the header, with its
// sub-lines) and without the source and repository records.
std::string WithoutSources(const std::vector<std::string>& lines) {
  std::string bytes;
  std::string kind;
  int citation = -1;  // the level of the citation being left out; -1 when none
  for (const std::string& line : lines) {
    const LineParts parts = Parts(line);
    if (parts.level == 0) {
      kind = parts.value.empty() ? parts.tag : parts.value;
      citation = -1;
    }
    if (kind == "SOUR" || kind == "REPO") continue;
    if (citation >= 0 && parts.level > citation) continue;
    citation = -1;
    if (kind != "HEAD" && parts.level > 0 && parts.tag == "SOUR") {
      citation = parts.level;
      continue;
    }
    bytes += line + "\n";
  }
  return bytes;
}

TEST(Gedgen, ParsesItsCommandLine) {
  const auto parse = [](std::vector<std::string_view> arguments) {
    return ParseGedgenArguments(arguments);
  };
  const auto full = parse({"500", "--seed", "9", "--charset", "utf16be", "--other-db", "west",
                           "--line-end", "lfcr", "--sources", "-o", "out.ged"});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->individuals, 500u);
  EXPECT_EQ(full->seed, 9u);
  EXPECT_EQ(full->charset, GedgenCharset::kUtf16Be);
  EXPECT_EQ(full->otherDatabase, "west");
  EXPECT_EQ(full->lineEnd, GedgenLineEnd::kLfCr);
  EXPECT_EQ(full->outputFile, "out.ged");
  EXPECT_TRUE(full->sources);
  const auto plain = parse({"7"});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->sources);
  EXPECT_EQ(plain->charset, GedgenCharset::kUtf8);
  EXPECT_EQ(plain->lineEnd, GedgenLineEnd::kLf);
  EXPECT_EQ(parse({"7", "--crlf"})->lineEnd, GedgenLineEnd::kCrLf);
  EXPECT_EQ(parse({"7", "--line-end", "cr"})->lineEnd, GedgenLineEnd::kCr);
  for (const std::vector<std::string_view>& bad :
       std::vector<std::vector<std::string_view>>{{},
                                                  {"x"},
                                                  {"10", "20"},
                                                  {"-5"},
                                                  {"10", "--seed"},
                                                  {"10", "--seed", "1x"},
                                                  {"10", "--charset", "latin1"},
                                                  {"10", "--line-end", "crcr"},
                                                  {"10", "--line-end"},
                                                  {"10", "--other-db", ""},
                                                  {"10", "--verbose"}}) {
    EXPECT_FALSE(parse(bad)) << (bad.empty() ? "" : bad[0]);
  }
}

TEST(Gedgen, SameSeedSameBytes) {
  EXPECT_EQ(Generate(Options(300, 4)), Generate(Options(300, 4)));
  EXPECT_NE(Generate(Options(300, 4)), Generate(Options(300, 5)));
  GedgenOptions sources = Options(300, 4);
  sources.sources = true;
  EXPECT_EQ(Generate(sources), Generate(sources));
  GedgenOptions otherSeed = sources;
  otherSeed.seed = 5;
  EXPECT_NE(Generate(sources), Generate(otherSeed));
}

// Files generated without sources are byte for byte those of the generator before the option
// existed, which benchmark folders keep and compare with. The values differ by compiler: the
// population model passes several random draws as arguments of one call, whose evaluation order
// each compiler chooses.
TEST(Gedgen, FilesWithoutSourcesAreUnchanged) {
  struct Case {
    GedgenOptions options;
    std::uint64_t clangHash;
    std::uint64_t gccHash;
  };
  GedgenOptions ansel = Options(150, 2);
  ansel.charset = GedgenCharset::kAnsel;
  ansel.otherDatabase = "west";
  ansel.lineEnd = GedgenLineEnd::kLfCr;
  for (const Case& c : {Case{Options(300, 4), 0xB8E2C9216FDC7722ull, 0x842E18B69C534758ull},
                        Case{ansel, 0x6B061E41B76872F2ull, 0xF51C681F05F041B9ull}}) {
    SCOPED_TRACE(c.options.individuals);
#if defined(__clang__)
    EXPECT_EQ(Hash(Generate(c.options)), c.clangHash);
#elif defined(__GNUC__)
    EXPECT_EQ(Hash(Generate(c.options)), c.gccHash);
#else
    GTEST_SKIP() << "no hash recorded for this compiler";
#endif
  }
}

// The option adds source and repository records and citations in the proportions of real exports,
// every pointer leading to its record, and leaves every other line as it is.
TEST(Gedgen, SourcesJoinTheSameFile) {
  GedgenOptions options = Options(4000, 11);
  options.sources = true;
  const std::vector<std::string> lines = Lines(Generate(options));
  std::set<std::string> sources, repositories, citedSources, citedRepositories;
  std::map<std::string, int> citationsOf;  // of each individual
  std::size_t pointers = 0, texts = 0, pages = 0, dataTexts = 0, qualities = 0;
  std::string id, kind;
  const auto pointer = [](const std::string& v) { return v.substr(1, v.size() - 2); };
  for (const std::string& line : lines) {
    ASSERT_LT(line.size(), 256u) << line;
    const LineParts parts = Parts(line);
    if (parts.level == 0) {
      id = parts.tag.size() > 2 ? pointer(parts.tag) : "";
      kind = parts.value.empty() ? parts.tag : parts.value;
      if (kind == "SOUR") EXPECT_TRUE(sources.insert(id).second) << id;
      if (kind == "REPO") EXPECT_TRUE(repositories.insert(id).second) << id;
      if (kind == "INDI") citationsOf[id] = 0;
      continue;
    }
    if (kind == "SOUR" && parts.tag == "REPO") citedRepositories.insert(pointer(parts.value));
    if (kind == "HEAD" || kind == "SOUR") continue;
    if (parts.tag == "SOUR") {
      if (kind == "INDI") ++citationsOf[id];
      if (parts.value.rfind("@", 0) == 0) {
        ++pointers;
        citedSources.insert(pointer(parts.value));
      } else {
        ++texts;
      }
    }
    if (parts.tag == "PAGE") ++pages;
    if (parts.tag == "TEXT") ++dataTexts;
    if (parts.tag == "QUAY") {
      ++qualities;
      EXPECT_TRUE(parts.value.size() == 1 && parts.value[0] >= '0' && parts.value[0] <= '3')
          << line;
    }
  }
  EXPECT_EQ(sources.size(), 8u);  // one for about every 500 people
  EXPECT_GE(repositories.size(), 2u);
  for (const std::string& source : citedSources) EXPECT_EQ(sources.count(source), 1u) << source;
  for (const std::string& repository : citedRepositories) {
    EXPECT_EQ(repositories.count(repository), 1u) << repository;
  }
  EXPECT_EQ(citedSources.size(), sources.size());
  EXPECT_FALSE(citedRepositories.empty());
  // Several citations per person, about half of the people cited at all, a few very often.
  int cited = 0, most = 0;
  for (const auto& [person, count] : citationsOf) {
    if (count > 0) ++cited;
    most = std::max(most, count);
  }
  ASSERT_EQ(citationsOf.size(), 4000u);
  const double perPerson = static_cast<double>(pointers + texts) / 4000.0;
  EXPECT_GT(perPerson, 2.0);
  EXPECT_LT(perPerson, 4.0);
  EXPECT_GT(cited, 1600);
  EXPECT_LT(cited, 3200);
  EXPECT_GT(most, 20 * perPerson);
  // Most citations give a page and a data text; some are GEDCOM 5.5 text sources.
  EXPECT_GT(pages, pointers * 8 / 10);
  EXPECT_GT(dataTexts, pointers / 2);
  EXPECT_GT(qualities, pointers / 5);
  EXPECT_GT(texts, (pointers + texts) / 50);
  EXPECT_LT(texts, (pointers + texts) / 8);
  EXPECT_EQ(WithoutSources(lines), Generate(Options(4000, 11)));
}

// The file with sources, in other character sets and line ends, read through the database: every
// source and repository record is found through the index as a record of its kind, with the
// title or name the UTF-8 form has, and the most-cited person's record holds all of its citations.
class GedgenSources : public InDataDirectory {};

TEST_F(GedgenSources, ReadThroughTheDatabase) {
  GedgenOptions options = Options(2000, 5);
  options.sources = true;
  std::map<std::string, std::string> titles;  // of the cited sources and repositories
  std::map<std::string, int> citationsOf;
  std::string id, kind;
  for (const std::string& line : Lines(Generate(options))) {
    const LineParts parts = Parts(line);
    if (parts.level == 0) {
      id = parts.tag.size() > 2 ? parts.tag.substr(1, parts.tag.size() - 2) : "";
      kind = parts.value.empty() ? parts.tag : parts.value;
    } else if ((kind == "SOUR" && parts.tag == "TITL") || (kind == "REPO" && parts.tag == "NAME")) {
      titles[id] = parts.value;
    } else if (kind == "INDI" && parts.tag == "SOUR") {
      ++citationsOf[id];
    }
  }
  const auto mostCited =
      std::max_element(citationsOf.begin(), citationsOf.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  ASSERT_NE(mostCited, citationsOf.end());
  ASSERT_FALSE(titles.empty());
  struct Form {
    GedgenCharset charset;
    GedgenLineEnd lineEnd;
  };
  int number = 0;
  for (const Form& form : {Form{GedgenCharset::kUtf8, GedgenLineEnd::kCrLf},
                           Form{GedgenCharset::kAnsel, GedgenLineEnd::kCr},
                           Form{GedgenCharset::kUtf16Le, GedgenLineEnd::kLf}}) {
    SCOPED_TRACE(number);
    options.charset = form.charset;
    options.lineEnd = form.lineEnd;
    GedcomDatabase* db = Database("f" + std::to_string(number++), Generate(options));
    ASSERT_NE(db, nullptr);
    for (const auto& [recordId, title] : titles) {
      SCOPED_TRACE(recordId);
      const RecordList record = LoadRecordById(db, recordId);
      ASSERT_TRUE(record);
      const bool source = recordId[0] == 'S';
      EXPECT_EQ(RecordKindOf(record->text), source ? RecordKind::kSource : RecordKind::kRepository);
      std::string read;
      EXPECT_TRUE(FindSubRecordText(source ? "TITL" : "NAME", record->children.get(), &read));
      // ANSEL gives letters beyond Latin-1 as letter and combining mark.
      if (form.charset != GedgenCharset::kAnsel) EXPECT_EQ(read, title);
    }
    const RecordList person = ReadRecordById(db, mostCited->first);
    int citations = 0;
    for (const RecordNode* line = person.get(); line != nullptr; line = line->next.get()) {
      if (LineTag(line->text) == "SOUR") ++citations;
      for (const RecordNode* sub = line->children.get(); sub != nullptr; sub = sub->next.get()) {
        if (LineTag(sub->text) == "SOUR") ++citations;
      }
    }
    EXPECT_EQ(citations, mostCited->second);
  }
}

TEST(Gedgen, HeaderTrailerAndCount) {
  for (const std::uint64_t count : {0u, 1u, 2u, 57u, 2000u}) {
    SCOPED_TRACE(count);
    const std::string bytes = Generate(Options(count, 1));
    const std::vector<std::string> lines = Lines(bytes);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "0 HEAD");
    EXPECT_EQ(lines.back(), "0 TRLR");
    EXPECT_EQ(Count(bytes, "@ INDI\n"), count);
    EXPECT_EQ(Count(bytes, "\n1 CHAR UTF-8\n"), 1u);
    EXPECT_EQ(Count(bytes, "\r"), 0u);
  }
  // Every other line end replaces each LF of the plain form.
  const std::size_t lineCount = Count(Generate(Options(20, 1)), "\n");
  for (const GedgenLineEnd lineEnd :
       {GedgenLineEnd::kCrLf, GedgenLineEnd::kCr, GedgenLineEnd::kLfCr}) {
    GedgenOptions options = Options(20, 1);
    options.lineEnd = lineEnd;
    const std::string bytes = Generate(options);
    const std::string_view end = LineEndText(lineEnd);
    EXPECT_EQ(Count(bytes, end), lineCount) << end.size();
    // All three line ends hold exactly one CR, so CRs match the number of lines. LF is as frequent
    // in the two-character ends and absent when CR stands alone.
    EXPECT_EQ(Count(bytes, "\r"), lineCount) << end.size();
    EXPECT_EQ(Count(bytes, "\n"), end.size() == 2 ? lineCount : 0u);
  }
}

// Every pointer leads to a record of the right kind and back again, and dates follow the
// generations: children are born after their parents and while their mother is alive.
TEST(Gedgen, FamiliesHoldTogether) {
  // One pass over the lines collects people, families and notes by identifier. The checks follow
  // afterwards, so they do not depend on which record is written first.
  const std::string bytes = Generate(Options(3000, 21));
  struct Person {
    std::set<std::string> famc, fams;
    // Years, with 0 for a date that was not found.
    int birth = 0;
    int death = 0;
  };
  struct Family {
    std::string husband, wife;
    std::vector<std::string> children;
  };
  std::map<std::string, Person> people;
  std::map<std::string, Family> families;
  std::set<std::string> notes;
  std::vector<std::string> noteReferences;
  std::vector<std::string> order;
  std::string id, kind, event;
  for (const std::string& line : Lines(bytes)) {
    // In "0 @I1@ INDI" the search from index 3 finds the closing @ at 5, so id is I1 and kind,
    // from index 7, is INDI. The header has no pointer, so kind is still empty there and its lines
    // are passed over.
    if (line.rfind("0 @", 0) == 0) {
      const std::size_t end = line.find('@', 3);
      id = line.substr(3, end - 3);
      kind = line.substr(end + 2);
      if (kind == "INDI") {
        // Makes the entry even for a person without links or dates, so that the map's size gives
        // the number of individuals.
        people[id];
        order.push_back(id);
      }
      if (kind == "FAM") families[id];
      if (kind.rfind("NOTE", 0) == 0) notes.insert(id);
      continue;
    }
    // Gives what follows a tag at index 2, whatever the level: "1 FAMC @F1@" gives @F1@. The
    // result is empty when the tag differs or has no value, and callers must test that before
    // using pointer, whose substr(1) throws on an empty string.
    const auto value = [&](std::string_view tag) {
      return line.size() > tag.size() + 3 && line.compare(2, tag.size(), tag) == 0
                 ? line.substr(tag.size() + 3)
                 : std::string();
    };
    const auto pointer = [](const std::string& v) { return v.substr(1, v.size() - 2); };
    // Remembers the latest level 1 line, which tells whether a DATE below it belongs to a birth or
    // a death.
    if (line[0] == '1') event = line.substr(2);
    if (kind == "INDI") {
      if (!value("FAMC").empty()) people[id].famc.insert(pointer(value("FAMC")));
      if (!value("FAMS").empty()) people[id].fams.insert(pointer(value("FAMS")));
      if (value("NOTE").rfind("@", 0) == 0) noteReferences.push_back(pointer(value("NOTE")));
      if (line.rfind("2 DATE ", 0) == 0 && (event == "BIRT" || event == "DEAT")) {
        int year = 0;
        const std::string date = line.substr(7);
        // The year is the last word: "12 MAR 1850" gives 1850, and a single word is taken whole. A
        // word that is not a number leaves the year at 0.
        const std::size_t space = date.find_last_of(' ');
        const std::string last = space == std::string::npos ? date : date.substr(space + 1);
        std::from_chars(last.data(), last.data() + last.size(), year);
        // "BET 1850 AND 1853" is read as 1853 and becomes 1850.
        if (date.rfind("BET ", 0) == 0) year -= 3;  // the range's end; its start is close
        (event == "BIRT" ? people[id].birth : people[id].death) = year;
      }
    } else if (kind == "FAM") {
      if (!value("HUSB").empty()) families[id].husband = pointer(value("HUSB"));
      if (!value("WIFE").empty()) families[id].wife = pointer(value("WIFE"));
      if (!value("CHIL").empty()) families[id].children.push_back(pointer(value("CHIL")));
    }
  }
  ASSERT_EQ(people.size(), 3000u);
  EXPECT_GT(families.size(), 500u);
  EXPECT_GT(noteReferences.size(), 50u);
  for (const std::string& note : noteReferences) EXPECT_EQ(notes.count(note), 1u) << note;
  std::size_t generations = 0;
  for (const auto& [familyId, family] : families) {
    SCOPED_TRACE(familyId);
    // The at calls throw for an unknown identifier, so the test also fails when a family lacks a
    // parent or names someone without a record.
    const Person& husband = people.at(family.husband);
    const Person& wife = people.at(family.wife);
    EXPECT_TRUE(husband.fams.count(familyId));
    EXPECT_TRUE(wife.fams.count(familyId));
    for (const std::string& child : family.children) {
      const Person& c = people.at(child);
      EXPECT_TRUE(c.famc.count(familyId));
      // Parents must be at least 15 years older: for one born in 1850 the first year allowed is
      // 1865.
      EXPECT_GT(c.birth, wife.birth + 14);
      EXPECT_GT(c.birth, husband.birth + 14);
      // A child may be dated up to three years after the mother's death, so 1870 allows 1873.
      // Without a death year there is nothing to compare.
      if (wife.death != 0) {
        EXPECT_GE(wife.death + 3, c.birth);
      }
      if (!people.at(child).fams.empty()) ++generations;
    }
  }
  EXPECT_GT(generations, 100u);  // children who start families of their own
  for (const auto& [personId, person] : people) {
    if (person.death != 0) {
      EXPECT_GE(person.death + 3, person.birth) << personId;
    }
  }
  // Individuals are not written in identifier or surname order.
  EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
}

TEST(Gedgen, OtherDatabasePointers) {
  GedgenOptions options = Options(2000, 3);
  options.otherDatabase = "west";
  const std::string bytes = Generate(options);
  EXPECT_GT(Count(bytes, "1 FAMC @west:F"), 0u);
  EXPECT_GT(Count(bytes, "1 NOTE @west:N"), 0u);
  // The same size and seed without the name, so the prefixed pointers come from the option alone.
  EXPECT_EQ(Count(Generate(Options(2000, 3)), ":F"), 0u);
}

TEST(Gedgen, CharacterSets) {
  TempDir dir;
  const std::string utf8 = Generate(Options(1500, 8));
  struct Form {
    GedgenCharset charset;
    // Used only in the failure trace, where the added mark tells the two UTF-16 forms apart.
    std::string charName;
    std::string mark;
  };
  for (const Form& form : {Form{GedgenCharset::kAnsel, "ANSEL", ""},
                           Form{GedgenCharset::kUtf16Le, "UNICODE", "\xFF\xFE"},
                           Form{GedgenCharset::kUtf16Be, "UNICODE", "\xFE\xFF"}}) {
    SCOPED_TRACE(form.charName + form.mark);
    GedgenOptions options = Options(1500, 8);
    options.charset = form.charset;
    const std::string bytes = Generate(options);
    EXPECT_EQ(bytes.substr(0, form.mark.size()), form.mark);
    WriteFile(dir.File("f.ged"), bytes);
    auto file = OpenBufferedFile(dir.File("f.ged"), true);
    const CharsetInfo info = DetectCharset(*file);
    // The name is that of the form the lines are read back in, so ANSEL shows only in the flag.
    // The loop below also relies on detection leaving the file at its first line.
    EXPECT_EQ(info.charsetName, "UTF-8");
    EXPECT_EQ(info.ansel, form.charset == GedgenCharset::kAnsel);
    // Read back (ANSEL converted), the lines are those of the UTF-8 form, except that ANSEL
    // gives letters beyond Latin-1 as letter and combining mark: such lines are only counted.
    const std::vector<std::string> expected = Lines(utf8);
    std::string line;
    std::size_t decomposed = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Read before any skip, so that the file and the expected lines stay in step. The level is
      // not part of the line read, hence ParseLevel removes it from the expected text.
      ReadConvertedLine(*file, &line, info.ansel);
      std::string text = expected[i];
      ParseLevel(&text);
      // This line names the character set and so differs between the forms.
      if (text.rfind("CHAR ", 0) == 0) continue;
      // 0xCC begins the UTF-8 form of the combining marks U+0300 to U+033F. An ANSEL line that
      // differs without such a byte still fails below.
      if (line != text && info.ansel && line.find("\xCC") != std::string::npos) {
        ++decomposed;
        continue;
      }
      ASSERT_EQ(line, text) << i;
    }
    // Keeps the exception narrow: if a tenth of the lines were passed over, the comparison would
    // prove little.
    EXPECT_LT(decomposed, expected.size() / 10);
    EXPECT_EQ(ReadGedcomLine(*file, &line), NoLevel);
  }
  // ANSEL bytes of a precomposed letter: mark first, then the base letter.
  GedgenOptions ansel = Options(1500, 8);
  ansel.charset = GedgenCharset::kAnsel;
  const std::string bytes = Generate(ansel);
  // The u with diaeresis is C3 BC in UTF-8, but E8 and then a plain u in ANSEL. Equal counts show
  // that no such name was lost or left unconverted.
  EXPECT_EQ(Count(utf8, "M\xC3\xBCller"), Count(bytes, "M\xE8uller"));
  EXPECT_EQ(Count(bytes, "\xC3"), 0u);
}

// Runs the built program in `directory` with `arguments`.
testing_support::ProgramResult RunGedgen(const std::string& directory,
                                         std::vector<std::string> arguments) {
  ProgramRun run;
  run.program = GEDGEN_PATH;
  run.arguments = std::move(arguments);
  run.workingDirectory = directory;
  return RunProgram(run);
}

TEST(Gedgen, ProgramWritesWhatTheLibraryWrites) {
  TempDir dir;
  GedgenOptions options = Options(40, 6);
  options.lineEnd = GedgenLineEnd::kCrLf;
  const auto toStdout = RunGedgen(dir.Path(), {"40", "--seed", "6", "--crlf"});
  EXPECT_EQ(toStdout.exitStatus, 0);
  EXPECT_EQ(toStdout.standardOutput, Generate(options));
  // The relative file name is resolved in the working directory, so the output lands in the
  // temporary one.
  const auto toFile = RunGedgen(dir.Path(), {"40", "--seed", "6", "--crlf", "-o", "x.ged"});
  EXPECT_EQ(toFile.exitStatus, 0);
  EXPECT_EQ(toFile.standardOutput, "");
  EXPECT_EQ(testing_support::ReadFile(dir.File("x.ged")), Generate(options));
  const auto bad = RunGedgen(dir.Path(), {"--charset", "x"});
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_EQ(bad.standardError, std::string(GedgenUsage()) + "\n");
}

}  // namespace
