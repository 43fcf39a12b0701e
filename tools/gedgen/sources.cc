/*
 * Invents source and repository records and the citations that point to them. The constructor
 * draws only the kind, place and year of each source; the wording is made when a record or a
 * citation is written, and both read the same sources_ list, so a cited census year agrees with
 * the title. For one person or family the order is BeginPerson or BeginFamily, which makes the
 * documents, then CiteLine under the lines written, then CiteRecord for what is still uncited.
 * Each person, family and record starts its own random sequence from the seed and its index, so
 * the draws for one do not shift those of another.
 */
#include "sources.h"

#include <algorithm>
#include <array>

#include "name_pools.h"
#include "text_pieces.h"

// Every text below that holds several random numbers draws them in statements of their own: the
// operands of one expression are evaluated in an order that compilers choose, and the same seed
// must give the same file with every compiler.

namespace {

// Values longer than this go on in CONC lines, at the width export programs use.
constexpr std::size_t kPieceLength = 72;

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The percentage of a record's documents that are cited on each kind of line.
constexpr std::uint32_t CitedShare(CitedLine line) {
  switch (line) {
    case CitedLine::kName:
    case CitedLine::kBirth:
      return 55;
    case CitedLine::kSex:
      return 30;
    case CitedLine::kChristening:
    case CitedLine::kDeath:
      return 45;
    case CitedLine::kOccupation:
      return 20;
    case CitedLine::kResidence:
    case CitedLine::kBurial:
      return 40;
    case CitedLine::kMarriage:
      return 85;
  }
  return 0;
}

// "Town" of "Town, Region, Country".
std::string_view Town(std::string_view place) { return place.substr(0, place.find(',')); }

// "Region" of "Town, Region, Country" (the second part).
std::string_view Region(std::string_view place) {
  // The place needs at least one ", ", or the start would be wrong. For "Springfield, Illinois,
  // USA" start is 13 and the next comma is at 21, so eight characters are taken. Without a second
  // comma the rest of the text is the region.
  const std::size_t start = place.find(", ") + 2;
  return place.substr(start, place.find(',', start) - start);
}

// The last part of a place.
std::string_view Country(std::string_view place) { return place.substr(place.rfind(", ") + 2); }

std::string Number(std::int64_t number) { return std::to_string(number); }

// The number (not negative) with at least `digits` digits.
std::string Padded(std::int64_t number, std::size_t digits) {
  // Padded(57, 4) gives "0057"; a number that already has enough digits is not cut.
  std::string text = Number(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

std::string PersonName(Random& random) {
  // Sex, first name and surname are drawn in this order; swapping the statements would change the
  // generated names for a given seed.
  const auto names = random.Percent(50) ? MaleNames() : FemaleNames();
  std::string name(random.Pick(names));
  name += ' ';
  name += Surnames()[random.Below(Surnames().size())];
  return name;
}

}  // namespace

SourceWriter::SourceWriter(std::uint64_t individuals, std::uint64_t seed, LineEncoder& encoder)
    : seed_(seed), encoder_(encoder), random_(seed) {
  // One source for 500 people, but at least 5; repositories grow from 2 to at most 8. So 100,000
  // people give 200 sources and 2 repositories, and a million give 2,000 and 8. The minimums also
  // keep the later Below calls on these counts from getting zero.
  const std::uint64_t count = std::max<std::uint64_t>(5, individuals / 500);
  repositories_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(8, 2 + count / 300));
  sources_.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    // The product may wrap around, which is well defined for unsigned numbers and the same on
    // every platform.
    Random random(seed * 0xE7037ED1A0B428DBull + i);
    Source source;
    // Censuses and church registers are the most common sources, bibles the rarest.
    static constexpr std::array<std::uint32_t, 7> kShare = {24, 22, 18, 12, 10, 6, 8};
    // The shares add up to 100 and the roll is at most 99, so the loop stops inside the array. A
    // roll of 50 loses 24 and then 22, and the 4 left is below 18: kind 2. The shares must stay in
    // the order of the Kind values and keep their sum.
    std::uint32_t roll = random.Below(100);
    std::size_t kind = 0;
    while (roll >= kShare[kind]) roll -= kShare[kind++];
    source.kind = static_cast<Kind>(kind);
    source.place = random.Below(Places().size());
    // Census years are whole decades from 1790 to 1940. All years have four digits, which
    // WriteSource relies on when it cuts a range of years apart.
    source.year = source.kind == Kind::kCensus ? 1790 + 10 * random.Between(0, 15)
                                               : random.Between(1650, 1950);
    sources_.push_back(source);
  }
}

void SourceWriter::BeginPerson(std::uint32_t index, std::string_view who) {
  Random random(seed_ * 0xD6E8FEB86659FD93ull + index);
  std::uint32_t documents = 0;
  if (random.Percent(60)) {
    // A heavy tail: the number of documents is spread evenly over 1 .. 2^k, each k a little
    // less than half as likely as the one below it, up to k = 5 (32 documents). Cited on
    // several lines each, they give the most-cited people about a hundred citations, as many
    // as the most-cited people of real exports have (69 in willis.ged): a person's citations
    // stand on the lines of the person's own record, and no real record has hundreds of those.
    std::uint32_t k = 0;
    while (k < 5 && random.Percent(45)) ++k;
    documents = 1 + random.Below(std::size_t{1} << k);
  }
  Begin(random, documents, who);
}

void SourceWriter::BeginFamily(std::uint32_t index, std::string_view who) {
  Random random(seed_ * 0xA0761D6478BD642Full + index);
  // About 60 percent of families have no document, 30 percent have one and 10 percent two. The
  // draws may share one expression here because a condition is evaluated before the branch it
  // selects.
  const std::uint32_t documents = random.Percent(40) ? 1 + (random.Percent(25) ? 1 : 0) : 0;
  Begin(random, documents, who);
}

// The generator comes in by value, already past the draws for the document count, and is kept in
// random_. MakeDocument and the later citing calls go on from there, so the number and order of
// CiteLine calls affect the following draws of the same person or family.
void SourceWriter::Begin(Random random, std::uint32_t documents, std::string_view who) {
  random_ = random;
  documents_.clear();
  for (std::uint32_t i = 0; i < documents; ++i) documents_.push_back(MakeDocument(who));
}

SourceWriter::Document SourceWriter::MakeDocument(std::string_view who) {
  Document document;
  // This form returns without choosing a source record. The page field then holds the whole
  // description, which WriteCitation puts on the SOUR line itself.
  if (random_.Percent(6)) {
    // A GEDCOM 5.5 text source: the source described in the citation itself.
    static constexpr std::string_view kRecords[] = {"baptisms", "marriages", "burials",
                                                    "confirmations"};
    std::string& text = document.page;
    text = "Parish register of ";
    text += Town(random_.Pick(Places()));
    text += ", ";
    text += random_.Pick(std::span<const std::string_view>(kRecords));
    text += ' ';
    text += Number(random_.Between(1650, 1920));
    text += ", entry ";
    text += Number(random_.Between(1, 400));
    if (random_.Percent(40)) {
      text +=
          "; copied from the original by the parish clerk and checked against the "
          "bishop's transcript";
    }
    if (random_.Percent(30)) {
      document.text = "Transcribed by ";
      document.text += PersonName(random_);
    }
    return document;
  }
  // Popular sources (the low numbers) are cited far more often than the others.
  document.source = random_.Below(random_.Below(sources_.size()) + 1);
  // About 8 percent of the documents that cite a record go without a page, and WriteCitation then
  // leaves the PAGE line out.
  if (!random_.Percent(8)) {
    document.page = PageText(sources_[static_cast<std::size_t>(document.source)]);
  }
  // One roll chooses between three cases: below 55 a short text, 55 to 74 a long one that has to
  // be split into CONC lines, and from 75 no text at all. A roll of 60 gives the long text.
  const std::uint32_t data = random_.Below(100);
  if (data < 55) {
    document.text = "Record for " + std::string(who);
  } else if (data < 75) {
    std::string& text = document.text;
    text = who;
    text += " is named in the entry together with ";
    text += PersonName(random_);
    text += ", ";
    text += random_.Pick(Occupations());
    text += ", as witness; the entry is written in a clear hand and easy to read";
  }
  if (random_.Percent(35)) document.quality = random_.Between(0, 3);
  return document;
}

std::string SourceWriter::PageText(const Source& source) {
  // Drawn for each kind, even those that name no place; moving it into the cases that use it would
  // shift the draws of the others and change the output.
  const std::string_view place = random_.Pick(Places());
  std::string text;
  // Appends the label and then one drawn number. As each call is a full statement, the numbers of
  // a page are drawn in the order they are written.
  const auto number = [&](std::string_view before, int low, int high) {
    text += before;
    text += Number(random_.Between(low, high));
  };
  switch (source.kind) {
    case Kind::kCensus:
      if (random_.Percent(50)) text = "Database online. ";
      text += "Year: ";
      text += Number(source.year);
      text += "; Census Place: ";
      text += Town(place);
      text += ", ";
      text += Region(place);
      number("; Roll: T", 4, 9);
      number("_", 1, 1500);
      number("; Family History Film: ", 1200000, 1299999);
      number("; Page: ", 1, 900);
      number("; Enumeration District: ", 1, 300);
      text += "; Image: ";
      text += Padded(random_.Between(1, 2000), 4);
      text += '.';
      break;
    case Kind::kRegister:
      number("Volume ", 1, 12);
      number(", folio ", 1, 400);
      number(", entry ", 1, 60);
      break;
    case Kind::kCivilIndex:
      number("Certificate number ", 1, 99999);
      number("; volume ", 1, 40);
      number(", page ", 1, 700);
      break;
    case Kind::kNewspaper:
      // Days stop at 28 so that the date exists in each month, February included. The issue year
      // lies up to 60 years after the source's year, giving for example "14 MAR 1892, page 3,
      // column 2" for a source of 1880.
      number("", 1, 28);
      text += ' ';
      text += kMonths[random_.Below(12)];
      number(" ", source.year, source.year + 60);
      number(", page ", 1, 24);
      number(", column ", 1, 6);
      break;
    case Kind::kGravestones:
      text = "Section ";
      text += static_cast<char>('A' + random_.Below(8));
      number(", row ", 1, 40);
      number(", plot ", 1, 90);
      break;
    case Kind::kBible:
      number("Family record pages, page ", 1, 6);
      break;
    case Kind::kDraft:
      text = "Registration State: ";
      text += Region(place);
      text += "; Registration County: ";
      text += Town(place);
      number("; Roll: ", 1500000, 1999999);
      number("; Draft Board: ", 1, 12);
      break;
  }
  return text;
}

// Each document is drawn for separately, so one document can be cited under several lines of a
// record and a line can have several citations or none. Level 2 puts the citation below a level 1
// line.
void SourceWriter::CiteLine(CitedLine line) {
  const std::uint32_t share = CitedShare(line);
  for (Document& document : documents_) {
    if (random_.Percent(share)) WriteCitation(2, document);
  }
}

// Has to run after the CiteLine calls of the record: it cites at level 1 each document they passed
// over, so no document is lost. One already cited is repeated here in 5 percent of cases, and only
// then is a number drawn.
void SourceWriter::CiteRecord() {
  for (Document& document : documents_) {
    if (!document.cited || random_.Percent(5)) WriteCitation(1, document);
  }
}

void SourceWriter::WriteCitation(int level, Document& document) {
  document.cited = true;
  // A negative source means that the citation describes its source itself. The CONT line stands at
  // the same level as the CONC lines LongLine may have written, and starts a new line of the same
  // text.
  if (document.source < 0) {
    LongLine(level, "SOUR", document.page);
    if (!document.text.empty()) Line(level + 1, "CONT", document.text);
    return;
  }
  // Sources are counted from 0 but identifiers from 1: source 0 is @S1@, the same sum WriteSource
  // uses for its record.
  Line(level, "SOUR", "@S" + Number(document.source + 1) + "@");
  if (!document.page.empty()) LongLine(level + 1, "PAGE", document.page);
  if (!document.text.empty()) {
    Line(level + 1, "DATA");
    LongLine(level + 2, "TEXT", document.text);
  }
  if (document.quality >= 0) Line(level + 1, "QUAY", Number(document.quality));
}

// Writes a record for each index a citation or a REPO line can point to, so those pointers all
// lead somewhere in the file.
void SourceWriter::WriteRecords() {
  for (std::uint32_t i = 0; i < sources_.size(); ++i) WriteSource(i);
  for (std::uint32_t i = 0; i < repositories_; ++i) WriteRepository(i);
}

void SourceWriter::WriteSource(std::uint32_t index) {
  const Source& source = sources_[index];
  Random random(seed_ * 0x8EBC6AF09C88C6E3ull + index);
  const std::string_view place = Places()[source.place];
  const std::string town(Town(place)), region(Region(place)), country(Country(place));
  const std::string year = Number(source.year);
  // With a source year of 1850 and a draw of 24 this is "1850-1874". The draw is made for each
  // kind, whether or not its title shows the range.
  const std::string years = year + "-" + Number(source.year + random.Between(5, 40));
  std::string title, author, medium;
  switch (source.kind) {
    case Kind::kCensus:
      title = "Census of " + country + ", " + year;
      author = "National Archives of " + country;
      medium = "Census";
      break;
    case Kind::kRegister:
      title = "Parish register of " + town + ", " + years;
      author = "Parish of " + town;
      medium = "Church record";
      break;
    case Kind::kCivilIndex: {
      static constexpr std::array<std::string_view, 3> kEvents = {"Births", "Marriages", "Deaths"};
      title = region + " " + std::string(kEvents[random.Below(3)]) + ", " + years;
      author = region + " Registrar";
      medium = "Official document";
      break;
    }
    case Kind::kNewspaper: {
      static constexpr std::array<std::string_view, 4> kNames = {"Gazette", "Herald", "Courier",
                                                                 "Tribune"};
      title = "The " + town + " " + std::string(kNames[random.Below(4)]);
      medium = "Newspaper";
      break;
    }
    case Kind::kGravestones:
      title = "Gravestones of the old churchyard, " + town;
      author = PersonName(random);
      medium = "Tombstone";
      break;
    case Kind::kBible:
      title = "Family Bible of the " + Surnames()[random.Below(Surnames().size())] + " family";
      medium = "Book";
      break;
    case Kind::kDraft:
      title = country + ", Military Draft Registration Cards, " + years;
      author = "Selective Service of " + country;
      medium = "Official document";
      break;
  }
  line_ = "0 @S" + Number(index + 1) + "@ SOUR";
  encoder_.Emit(line_);
  // Newspapers and bibles have no author; for them the first test fails and no number is drawn.
  if (!author.empty() && random.Percent(80)) Line(1, "AUTH", author);
  Line(1, "TITL", title);
  if (random.Percent(20)) Line(1, "ABBR", title.substr(0, 20));
  if (random.Percent(65)) {
    static constexpr std::array<std::string_view, 4> kPublishers = {
        "Genealogical Society of ", "Record Society of ", "Historical Archive Press, ",
        "Digital Records Project of "};
    std::string publication = "Name: " + std::string(kPublishers[random.Below(4)]) + region;
    publication += "; Location: " + town + ", " + country;
    publication += "; Date: " + Number(random.Between(1990, 2023)) + ";";
    LongLine(1, "PUBL", publication);
  }
  // Both of these kinds set an author, so the AGNC line below has a value.
  if ((source.kind == Kind::kRegister || source.kind == Kind::kCivilIndex) && random.Percent(30)) {
    // What the source covers, as GEDCOM 5.5 writes it.
    Line(1, "DATA");
    Line(2, "EVEN", source.kind == Kind::kRegister ? "BAPM, MARR, BURI" : "BIRT, MARR, DEAT");
    // Takes the range apart at fixed positions: "1850-1874" becomes "FROM 1850 TO 1874". A first
    // year without exactly four digits would break this.
    Line(3, "DATE", "FROM " + years.substr(0, 4) + " TO " + years.substr(5));
    Line(3, "PLAC", place);
    Line(2, "AGNC", author);
  }
  if (random.Percent(85)) {
    // The draw plus 1 lies between 1 and repositories_, the identifiers that WriteRepository gives
    // out.
    Line(1, "REPO", "@R" + Number(random.Below(repositories_) + 1) + "@");
    if (random.Percent(30)) {
      std::string number = Number(random.Between(100, 9999));
      number += '/';
      number += Number(random.Between(1, 99));
      Line(2, "CALN", number);
      Line(3, "MEDI", source.kind == Kind::kCensus ? "Microfilm" : "Book");
    }
  }
  if (random.Percent(30)) Line(1, "NOTE", "Source Medium: " + medium);
}

void SourceWriter::WriteRepository(std::uint32_t index) {
  Random random(seed_ * 0x1D8E4E27C47D124Full + index);
  const std::string_view place = random.Pick(Places());
  const std::string town(Town(place)), region(Region(place)), country(Country(place));
  static constexpr std::array<std::string_view, 5> kForms = {
      "National Archives of ", "Family History Library, ", "Record Office of ", "City Archive of ",
      "Historical Society of "};
  // The first five repositories use each form once, so small files have no two of the same form;
  // only later ones draw a form at random.
  const std::uint32_t form = index < kForms.size() ? index : random.Below(kForms.size());
  // A national archive is named after its country, a library or record office after its region.
  std::string name(kForms[form]);
  name += form == 0 ? country : form < 3 ? region : town;
  line_ = "0 @R" + Number(index + 1) + "@ REPO";
  encoder_.Emit(line_);
  Line(1, "NAME", name);
  std::string address = Number(random.Between(1, 120));
  address += ' ';
  address += random.Pick(Streets());
  Line(1, "ADDR", address);
  Line(2, "CONT", town);
  Line(2, "CITY", town);
  Line(2, "CTRY", country);
  if (random.Percent(60)) {
    std::string phone = "+";
    phone += Number(random.Between(1, 99));
    phone += ' ';
    phone += Number(random.Between(10, 99));
    phone += ' ';
    // Keeps the last group at six digits: 1234 is written as "001234".
    phone += Padded(random.Between(0, 999999), 6);
    Line(1, "PHON", phone);
  }
  if (random.Percent(40)) Line(1, "WWW", "https://archive" + Number(index + 1) + ".example.org/");
}

void SourceWriter::Line(int level, std::string_view tag, std::string_view value) {
  encoder_.EmitTagged(level, tag, value);
}

// The first piece goes on the tag's own line and the rest on CONC lines one level below, which
// readers join without adding anything between them. A text that fits in one piece gets no CONC
// line.
void SourceWriter::LongLine(int level, std::string_view tag, std::string_view text) {
  std::string_view rest = text;
  Line(level, tag, TakePiece(&rest, kPieceLength));
  while (!rest.empty()) Line(level + 1, "CONC", TakePiece(&rest, kPieceLength));
}
