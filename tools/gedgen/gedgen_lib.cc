#include "gedgen_lib.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <vector>

#include "line_encoder.h"
#include "name_pools.h"

namespace {

constexpr int kPresentYear = 2024;
constexpr std::int32_t kNone = -1;
// Lines longer than this are continued with CONC, as GEDCOM writers do.
constexpr std::size_t kNotePieceLength = 200;

// splitmix64: small, fast and the same on every platform, so a seed always gives the same file.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1; requires n > 0.
  std::uint32_t Below(std::size_t n) { return static_cast<std::uint32_t>(Next() % n); }
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<std::size_t>(high - low + 1)));
  }
  bool Percent(std::uint32_t percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[Below(items.size())];
  }

 private:
  std::uint64_t state_;
};

struct Person {
  std::uint32_t surname = 0;
  std::uint16_t given = 0;
  bool male = false;
  bool fromOutside = false;  // a founder or married in: no parents in this file
  std::int16_t birthYear = 0;
  std::int16_t deathYear = 0;  // 0: still living
  std::int32_t famc = kNone;
  std::array<std::int32_t, 2> fams = {kNone, kNone};
};

struct Family {
  std::uint32_t husband = 0;
  std::uint32_t wife = 0;
  std::int16_t marriageYear = 0;
  std::int16_t divorceYear = 0;  // 0: none
  std::uint32_t firstChild = 0;  // children are consecutive persons
  std::uint32_t childCount = 0;
};

// Builds the people and families: founders, then, person by person in the order they were
// created (generation by generation), marriages to people from outside and their children.
class Population {
 public:
  Population(std::uint64_t target, std::uint64_t seed) : target_(target), random_(seed) {
    people_.reserve(target);
    families_.reserve(target / 2 + 1);
    const std::uint64_t founders = std::min<std::uint64_t>(target, 24);
    // Each generation is about 1.7 times the one before; the last one is born around 1980.
    const double generations =
        std::log(std::max(1.0, static_cast<double>(target) / 48.0)) / std::log(1.7);
    baseYear_ = std::max(1000, 1980 - static_cast<int>(28.0 * generations));
    for (std::uint64_t i = 0; i < founders; ++i) AddFounder();
    for (std::size_t next = 0; people_.size() < target_; ++next) {
      if (next == people_.size()) AddFounder();
      if (people_[next].fams[0] == kNone) ConsiderMarriage(static_cast<std::uint32_t>(next));
    }
  }

  [[nodiscard]] const std::vector<Person>& People() const { return people_; }
  [[nodiscard]] const std::vector<Family>& Families() const { return families_; }

 private:
  bool Full() const { return people_.size() >= target_; }

  std::uint32_t AddPerson(bool male, std::uint32_t surname, int birthYear, bool fromOutside) {
    Person person;
    person.male = male;
    person.surname = surname;
    person.fromOutside = fromOutside;
    const auto names = male ? MaleNames() : FemaleNames();
    person.given = static_cast<std::uint16_t>(random_.Below(names.size()));
    person.birthYear = static_cast<std::int16_t>(birthYear);
    // One child in ten dies young; the others live to between 20 and 95.
    const int age = random_.Percent(10) ? random_.Between(0, 12) : random_.Between(20, 95);
    const int death = birthYear + age;
    person.deathYear = static_cast<std::int16_t>(death > kPresentYear ? 0 : death);
    people_.push_back(person);
    return static_cast<std::uint32_t>(people_.size() - 1);
  }

  void AddFounder() {
    AddPerson(random_.Percent(50), random_.Below(Surnames().size()),
              baseYear_ + random_.Between(-15, 15), true);
  }

  static bool AliveIn(const Person& person, int year) {
    return person.deathYear == 0 || person.deathYear >= year;
  }

  void ConsiderMarriage(std::uint32_t index) {
    if (!random_.Percent(72)) return;
    const int marriageYear = people_[index].birthYear + random_.Between(19, 32);
    if (marriageYear > kPresentYear || !AliveIn(people_[index], marriageYear)) return;
    const std::int32_t first = Marry(index, marriageYear, 0);
    if (first == kNone) return;
    // A widowed or divorced person marries again now and then.
    const Family& family = families_[static_cast<std::size_t>(first)];
    const Person& spouse = people_[people_[index].male ? family.wife : family.husband];
    const int freeFrom = family.divorceYear != 0 ? family.divorceYear : spouse.deathYear;
    if (freeFrom == 0 || !random_.Percent(30)) return;
    const int again = freeFrom + random_.Between(1, 5);
    if (again <= kPresentYear && again - people_[index].birthYear < 60 &&
        AliveIn(people_[index], again)) {
      Marry(index, again, 1);
    }
  }

  // Marries the person to someone from outside in `year`; gives the family, or kNone when the
  // population is already complete.
  std::int32_t Marry(std::uint32_t index, int year, std::size_t slot) {
    if (Full()) return kNone;
    const bool male = people_[index].male;
    const int spouseBirth = std::min(year - 18, people_[index].birthYear + random_.Between(-6, 6));
    const std::uint32_t spouse =
        AddPerson(!male, random_.Below(Surnames().size()), spouseBirth, true);
    Person& other = people_[spouse];
    if (!AliveIn(other, year))
      other.deathYear = static_cast<std::int16_t>(year + random_.Between(1, 40));
    if (other.deathYear > kPresentYear) other.deathYear = 0;
    Family family;
    family.husband = male ? index : spouse;
    family.wife = male ? spouse : index;
    family.marriageYear = static_cast<std::int16_t>(year);
    if (year > 1900 && random_.Percent(6)) {
      const int divorce = year + random_.Between(2, 20);
      if (divorce <= kPresentYear) family.divorceYear = static_cast<std::int16_t>(divorce);
    }
    const auto familyIndex = static_cast<std::int32_t>(families_.size());
    other.fams[0] = familyIndex;
    people_[index].fams[slot] = familyIndex;
    AddChildren(family, familyIndex);
    families_.push_back(family);
    return familyIndex;
  }

  void AddChildren(Family& family, std::int32_t familyIndex) {
    // 0 to 7 children, about 2.4 on average.
    static constexpr std::array<std::uint32_t, 8> kShare = {14, 16, 24, 20, 12, 8, 4, 2};
    std::uint32_t wanted = 0;
    for (std::uint32_t roll = random_.Below(100); roll >= kShare[wanted]; ++wanted) {
      roll -= kShare[wanted];
    }
    const Person& mother = people_[family.wife];
    const Person& father = people_[family.husband];
    const int lastBirth = std::min(mother.birthYear + 45, kPresentYear);
    int year = family.marriageYear + random_.Between(0, 2);
    family.firstChild = static_cast<std::uint32_t>(people_.size());
    const std::uint32_t surname = father.surname;
    for (std::uint32_t i = 0; i < wanted && !Full() && year <= lastBirth; ++i) {
      if (!AliveIn(mother, year) || !AliveIn(father, year - 1)) break;
      if (family.divorceYear != 0 && year > family.divorceYear) break;
      const std::uint32_t child = AddPerson(random_.Percent(51), surname, year, false);
      people_[child].famc = familyIndex;
      ++family.childCount;
      year += random_.Between(1, 4);
    }
  }

  std::uint64_t target_;
  Random random_;
  int baseYear_ = 1600;
  std::vector<Person> people_;
  std::vector<Family> families_;
};

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Writes the records line by line through the encoder.
class RecordWriter {
 public:
  RecordWriter(const GedgenOptions& options, const Population& population, LineEncoder& encoder)
      : options_(options),
        people_(population.People()),
        families_(population.Families()),
        encoder_(encoder),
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
    switch (options_.charset) {
      case GedgenCharset::kUtf8:
        Line(1, "CHAR", "UTF-8");
        break;
      case GedgenCharset::kAnsel:
        Line(1, "CHAR", "ANSEL");
        break;
      case GedgenCharset::kUtf16Le:
      case GedgenCharset::kUtf16Be:
        Line(1, "CHAR", "UNICODE");
        break;
    }
    Line(0, "@SUBM1@ SUBM");
    Line(1, "NAME", "Synthetic Data");
  }

  void WritePerson(std::uint32_t index) {
    const Person& person = people_[index];
    Random random(options_.seed * 0x100000001B3ull + index);
    const std::string given((person.male ? MaleNames() : FemaleNames())[person.given]);
    const std::string& surname = Surnames()[person.surname];
    Level0('I', index + 1, "INDI");
    Line(1, "NAME", given + " /" + surname + "/");
    Line(2, "GIVN", given);
    Line(2, "SURN", surname);
    Line(1, "SEX", person.male ? "M" : "F");
    const bool living = person.deathYear == 0;
    if ((living && person.birthYear > 1930 && random.Percent(60)) || random.Percent(1)) {
      Line(1, "RESN", "PRIVACY");
    }
    Event(random, "BIRT", person.birthYear);
    if (random.Percent(25)) Event(random, "CHR", person.birthYear);
    const int adultYear = person.birthYear + 20;
    if (!living || adultYear <= kPresentYear) {
      if (person.deathYear == 0 || person.deathYear - person.birthYear >= 16) {
        if (random.Percent(45)) Line(1, "OCCU", random.Pick(Occupations()));
        if (random.Percent(15)) Residence(random, person);
      }
    }
    if (!living) {
      Event(random, "DEAT", person.deathYear);
      if (random.Percent(40)) Event(random, "BURI", person.deathYear);
    }
    if (random.Percent(10)) InlineNote(random, 1);
    if (random.Percent(8)) {
      const std::uint32_t note = random.Below(noteRecords_) + 1;
      Line(1, "NOTE", Pointer('N', note, random.Percent(20)));
    }
    if (random.Percent(8)) {
      Line(1, "OBJE");
      Line(2, "FILE", "media/I" + std::to_string(index + 1) + ".jpg");
      Line(2, "FORM", "jpg");
      Line(2, "TITL", "Portrait of " + given + " " + surname);
    }
    if (person.famc != kNone) {
      Line(1, "FAMC", Pointer('F', static_cast<std::uint32_t>(person.famc) + 1, false));
    } else if (person.fromOutside && !options_.otherDatabase.empty() && random.Percent(15)) {
      // Parents recorded in the other database.
      Line(1, "FAMC", Pointer('F', random.Below(people_.size() / 3 + 1) + 1, true));
    }
    for (const std::int32_t family : person.fams) {
      if (family != kNone)
        Line(1, "FAMS", Pointer('F', static_cast<std::uint32_t>(family) + 1, false));
    }
    Line(1, "_UID", Uid(random));
    Line(1, "RIN", std::to_string(index + 1));
    Change(random);
  }

  void WriteFamily(std::uint32_t index) {
    const Family& family = families_[index];
    Random random(options_.seed * 0xC2B2AE3D27D4EB4Full + index);
    Level0('F', index + 1, "FAM");
    Line(1, "HUSB", Pointer('I', family.husband + 1, false));
    Line(1, "WIFE", Pointer('I', family.wife + 1, false));
    Event(random, "MARR", family.marriageYear);
    if (family.divorceYear != 0)
      Line(1, "DIV"), Line(2, "DATE", std::to_string(family.divorceYear));
    for (std::uint32_t i = 0; i < family.childCount; ++i) {
      Line(1, "CHIL", Pointer('I', family.firstChild + i + 1, false));
    }
    Line(1, "RIN", std::to_string(index + 1));
    Change(random);
  }

  void WriteNoteRecords() {
    for (std::uint32_t i = 0; i < noteRecords_; ++i) {
      Random random(options_.seed * 0x9E3779B97F4A7C15ull + i);
      line_ = "0 @N" + std::to_string(i + 1) + "@ NOTE";
      NoteText(random, 0);
    }
  }

  void WriteTrailer() { Line(0, "TRLR"); }

 private:
  void Line(int level, std::string_view tag, std::string_view value = {}) {
    line_.clear();
    line_.push_back(static_cast<char>('0' + level));
    line_.push_back(' ');
    line_.append(tag);
    if (!value.empty()) {
      line_.push_back(' ');
      line_.append(value);
    }
    encoder_.Emit(line_);
  }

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

  static std::string Date(Random& random, int year) {
    const std::string day = std::to_string(random.Between(1, 28)) + " ";
    const std::string month = std::string(kMonths[random.Below(12)]) + " ";
    const std::string y = std::to_string(year);
    const std::uint32_t kind = random.Below(100);
    if (kind < 70) return day + month + y;
    if (kind < 78) return month + y;
    if (kind < 84) return y;
    if (kind < 91) return "ABT " + y;
    if (kind < 94) return "BEF " + day + month + y;
    if (kind < 96) return "AFT " + y;
    return "BET " + y + " AND " + std::to_string(year + random.Between(1, 3));
  }

  void Event(Random& random, std::string_view tag, int year) {
    Line(1, tag);
    Line(2, "DATE", Date(random, year));
    if (random.Percent(85)) Line(2, "PLAC", random.Pick(Places()));
  }

  void Residence(Random& random, const Person& person) {
    Line(1, "RESI");
    const int from = person.birthYear + random.Between(20, 40);
    const int until = from + random.Between(1, 15);
    const bool ended =
        until <= kPresentYear && (person.deathYear == 0 || until <= person.deathYear);
    Line(2, "DATE", "FROM " + std::to_string(from) + (ended ? " TO " + std::to_string(until) : ""));
    const std::string_view place = random.Pick(Places());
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
      if (p > 0) {
        line_.assign(1, child);
        line_.append(" CONT");
      }
      // Long text goes on in CONC lines, split inside a word as GEDCOM writers do, since a
      // reader drops the spaces at the start of a value.
      std::string_view rest = text;
      line_.push_back(' ');
      line_.append(TakePiece(&rest));
      encoder_.Emit(line_);
      while (!rest.empty()) {
        line_.assign(1, child);
        line_.append(" CONC ");
        line_.append(TakePiece(&rest));
        encoder_.Emit(line_);
      }
    }
  }

  // The next piece of at most kNotePieceLength characters that neither ends before a space nor
  // in one; removed from `rest`.
  static std::string_view TakePiece(std::string_view* rest) {
    std::size_t cut = std::min(rest->size(), kNotePieceLength);
    while (cut < rest->size() && cut > 1 && ((*rest)[cut] == ' ' || (*rest)[cut - 1] == ' ')) {
      --cut;
    }
    const std::string_view piece = rest->substr(0, cut);
    rest->remove_prefix(cut);
    return piece;
  }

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

  const GedgenOptions& options_;
  const std::vector<Person>& people_;
  const std::vector<Family>& families_;
  LineEncoder& encoder_;
  std::uint32_t noteRecords_;
  std::string line_;
};

bool ParseCount(std::string_view text, std::uint64_t* value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string_view GedgenUsage() {
  return "usage: gedgen N [--seed S] [--charset utf8|ansel|utf16le|utf16be] [--other-db NAME] "
         "[--crlf] [-o FILE]";
}

std::optional<GedgenOptions> ParseGedgenArguments(std::span<const std::string_view> arguments) {
  GedgenOptions options;
  bool haveCount = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--crlf") {
      options.crlf = true;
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
  LineEncoder encoder(out, options.charset, options.crlf);
  RecordWriter writer(options, population, encoder);
  encoder.WriteMark();
  writer.WriteHeader();
  // Individuals in random order, so that a sorted file is the sorter's work.
  std::vector<std::uint32_t> order(population.People().size());
  std::iota(order.begin(), order.end(), 0u);
  Random shuffle(options.seed ^ 0x5DEECE66Dull);
  for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[shuffle.Below(i)]);
  for (const std::uint32_t index : order) writer.WritePerson(index);
  for (std::uint32_t i = 0; i < population.Families().size(); ++i) writer.WriteFamily(i);
  writer.WriteNoteRecords();
  writer.WriteTrailer();
}
