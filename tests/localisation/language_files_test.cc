// Checks the language files that ship in lang/: every file defines, with a text, every key the
// programs look up (the list in lang/required-keys.txt and every key literal of the sources), and
// every translation holds exactly the placeholders of the English text and no key English lacks.
// The files are read through the real loader; the key names are taken from the files directly.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/bounded_text.h"
#include "localisation/language.h"
#include "support/test_support.h"

namespace {

using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::SourceDir;

constexpr std::string_view kPrefix = "Tolvar";
constexpr std::string_view kSuffix = ".lng";
// The languages the project promises to ship.
constexpr std::array<std::string_view, 4> kPromisedCodes = {"EN", "DE", "FR", "NL"};
// The first segments of every key the programs look up.
constexpr std::array<std::string_view, 6> kKeyPrefixes = {"Tolvar.", "Person.", "Family.",
                                                          "Date.",   "Brelok.", "month."};
// View-button and search-button texts go into an HTML attribute, which the page escapes.
constexpr std::array<std::string_view, 7> kButtonKeys = {
    "Person.Descendants", "Person.Ancestors", "Person.Everyone", "Person.ReallyEveryone",
    "Person.NamesOnly",   "Person.Complete",  "Search.Button"};
// Large enough that no shipped text is cut when it is compared.
constexpr std::size_t kCompareCapacity = 4 * kLongLineCapacity;

std::string LangDir() { return SourceDir() + "/lang"; }

// The codes of the files "Tolvar.<CODE>.lng" in lang/, as the names write them.
std::vector<std::string> ShippedCodes() {
  std::vector<std::string> codes;
  const std::string head = std::string(kPrefix) + ".";
  for (const std::string& name : ListDirectory(LangDir())) {
    if (name.size() > head.size() + kSuffix.size() && name.starts_with(head) &&
        name.ends_with(kSuffix)) {
      codes.push_back(name.substr(head.size(), name.size() - head.size() - kSuffix.size()));
    }
  }
  return codes;
}

std::string FileOfCode(std::string_view code) {
  return LangDir() + "/" + std::string(kPrefix) + "." + std::string(code) + std::string(kSuffix);
}

// One use of a language, given back at the end of the scope.
class OpenedLanguage {
 public:
  explicit OpenedLanguage(std::string_view code) : handle_(OpenLanguage(kPrefix, code)) {}
  ~OpenedLanguage() { CloseLanguage(&handle_); }
  OpenedLanguage(const OpenedLanguage&) = delete;
  OpenedLanguage& operator=(const OpenedLanguage&) = delete;

  [[nodiscard]] LanguageHandle Handle() const { return handle_; }

 private:
  LanguageHandle handle_;
};

// The loader reads the shipped files; every test points it there.
class ShippedLanguageFiles : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguageDirectory(LangDir()); }
};

// A key as the loader stores it: a final "." names the same node as the key without it.
std::string NormalKey(std::string_view key) {
  if (key.ends_with('.')) key.remove_suffix(1);
  return std::string(key);
}

struct KeyLine {
  std::string key;
  int lineNumber = 0;
};

// The keys of a language file in file order, as its key lines write them: the text before the
// first space of a line that is neither a comment nor empty, after its leading spaces. The
// continuation lines of a quoted value that runs over several lines are skipped, and a line
// that starts with Ctrl-Z ends the file, as for the loader.
std::vector<KeyLine> ParseKeys(std::string_view contents) {
  std::vector<KeyLine> keys;
  char openQuote = 0;  // the quote character of a value that is still open
  int lineNumber = 0;
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (openQuote != 0) {
      if (line.starts_with('\x1a')) break;
      if (line.ends_with(openQuote)) openQuote = 0;
      continue;
    }
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    if (line.starts_with('\x1a')) break;
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t space = line.find(' ');
    keys.push_back({std::string(line.substr(0, space)), lineNumber});
    if (space == std::string_view::npos) continue;
    std::string_view value = line.substr(space);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    if (value.starts_with('"') || value.starts_with('\'')) {
      const char quote = value.front();
      value.remove_prefix(1);
      if (value.empty() || !value.ends_with(quote)) openQuote = quote;
    }
  }
  return keys;
}

// The keys of lang/required-keys.txt: one per line, "#" lines and empty lines skipped.
std::vector<std::string> ReadRequiredKeys() {
  std::vector<std::string> keys;
  const std::optional<std::string> contents = ReadFile(LangDir() + "/required-keys.txt");
  if (!contents) return keys;
  for (const KeyLine& line : ParseKeys(*contents)) keys.push_back(line.key);
  return keys;
}

// The string literals of a C++ source file, outside comments, as written (escapes kept). Raw
// string literals are included; character literals and digit separators are passed over.
std::vector<std::string> StringLiterals(std::string_view source) {
  std::vector<std::string> literals;
  std::size_t i = 0;
  const auto isWordChar = [&](std::size_t at) {
    const char c = source[at];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  while (i < source.size()) {
    const std::string_view rest = source.substr(i);
    if (rest.starts_with("//")) {
      i = source.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (rest.starts_with("/*")) {
      i = source.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
    } else if (rest.starts_with("R\"") &&
               (i == 0 || !isWordChar(i - 1) ||
                std::string_view("8LuU").find(source[i - 1]) != std::string_view::npos)) {
      const std::size_t open = source.find('(', i + 2);
      if (open == std::string_view::npos) break;
      const std::string closing = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
      const std::size_t close = source.find(closing, open + 1);
      if (close == std::string_view::npos) break;
      literals.emplace_back(source.substr(open + 1, close - open - 1));
      i = close + closing.size();
    } else if (rest.front() == '"' || (rest.front() == '\'' && (i == 0 || !isWordChar(i - 1)))) {
      const char quote = rest.front();
      std::size_t at = i + 1;
      while (at < source.size() && source[at] != quote && source[at] != '\n') {
        at += source[at] == '\\' ? 2u : 1u;
      }
      if (quote == '"') literals.emplace_back(source.substr(i + 1, at - i - 1));
      i = at + 1;
    } else {
      ++i;
    }
  }
  return literals;
}

// True for a literal that names a language key or a key prefix: one of the key prefixes, then
// letters, digits and dots only. File names such as "Tolvar.EN.lng" are not keys.
bool LooksLikeKey(std::string_view literal) {
  const bool knownPrefix = std::any_of(kKeyPrefixes.begin(), kKeyPrefixes.end(),
                                       [&](std::string_view p) { return literal.starts_with(p); });
  if (!knownPrefix || literal.ends_with(kSuffix)) return false;
  return std::all_of(literal.begin(), literal.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
  });
}

struct SourceKeys {
  std::set<std::string> keys;      // literals that are whole keys
  std::set<std::string> prefixes;  // literals ending in ".", completed by the code
  int filesScanned = 0;
};

// The key literals of every .h and .cc file below src/.
SourceKeys ScanSourceKeys() {
  SourceKeys found;
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator it(SourceDir() + "/src", error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != ".h" && path.extension() != ".cc") continue;
    const std::optional<std::string> source = ReadFile(path.string());
    if (!source) continue;
    ++found.filesScanned;
    for (const std::string& literal : StringLiterals(*source)) {
      if (!LooksLikeKey(literal)) continue;
      (literal.ends_with('.') ? found.prefixes : found.keys).insert(literal);
    }
  }
  return found;
}

struct Placeholders {
  int a = 0;
  int b = 0;
  int number = 0;
  bool operator==(const Placeholders&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placeholders& p) {
  return out << "%a x" << p.a << ", %b x" << p.b << ", %1 x" << p.number;
}

int CountOf(std::string_view text, std::string_view piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

// The placeholders of a present key's text, counted through the loader: the lookup fills the
// first of each with a marker, and any further ones stay as written.
Placeholders CountPlaceholders(LanguageHandle language, std::string_view key) {
  constexpr std::string_view kMarkA = "[[A]]";
  constexpr std::string_view kMarkB = "[[B]]";
  constexpr std::uint32_t kMarkNumber = 4294967295u;
  const std::string filled = GetTextAB(language, key, kMarkA, kMarkB, kCompareCapacity);
  const std::string numbered = GetTextNumber(language, key, kMarkNumber, kCompareCapacity);
  return {CountOf(filled, kMarkA) + CountOf(filled, "%a"),
          CountOf(filled, kMarkB) + CountOf(filled, "%b"),
          CountOf(numbered, "4294967295") + CountOf(numbered, "%1")};
}

TEST(LanguageFileScanning, FindsKeysAndLiteralsAsTheLoaderAndCompilerSeeThem) {
  const std::string file =
      "# comment\n"
      "   Person.Sex \"Sex: \"\r\n"
      "  # indented comment\n"
      "Person.Notes \"first line\n"
      "Not.A.Key second line\n"
      "last line\"\n"
      "Tolvar.Empty\n"
      "Date.about 'open with one quote\n"
      "still open\"\n"
      "Not.A.Key either'\n"
      "month.1 January\n"
      "\x1a"
      "Not.After.CtrlZ x\n";
  std::vector<std::string> keys;
  for (const KeyLine& line : ParseKeys(file)) keys.push_back(line.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Person.Sex", "Person.Notes", "Tolvar.Empty",
                                            "Date.about", "month.1"}));

  const std::string source =
      "// \"Person.InLineComment\"\n"
      "/* \"Person.InBlockComment\" */\n"
      "const char* a = \"Person.Born.\"; char q = '\"'; int n = 1'000;\n"
      "auto b = GetText(h, \"Tolvar.ListingAll\"); auto c = \"say \\\"hi\\\"\";\n"
      "auto d = R\"x(Family.Raw)\")x\";\n";
  EXPECT_EQ(StringLiterals(source), (std::vector<std::string>{"Person.Born.", "Tolvar.ListingAll",
                                                              "say \\\"hi\\\"", "Family.Raw)\""}));
  EXPECT_TRUE(LooksLikeKey("month.12"));
  EXPECT_FALSE(LooksLikeKey("Tolvar.EN.lng"));
  EXPECT_FALSE(LooksLikeKey("Person.Sex %s"));
  EXPECT_FALSE(LooksLikeKey("Tolvar"));
}

TEST_F(ShippedLanguageFiles, ThePromisedLanguagesShipUnderTheirOwnNames) {
  const std::vector<std::string> codes = ShippedCodes();
  for (const std::string_view code : kPromisedCodes) {
    SCOPED_TRACE(code);
    // The exact name: the loader's fallback to English would hide a missing file.
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end());
    EXPECT_TRUE(LanguageFileExists(kPrefix, code));
  }
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(IsSafeLanguageCode(code));
    EXPECT_TRUE(ReadFile(FileOfCode(code)).has_value());
  }
}

TEST_F(ShippedLanguageFiles, DefineEveryKeyTheProgramsLookUp) {
  const std::vector<std::string> required = ReadRequiredKeys();
  ASSERT_FALSE(required.empty()) << "lang/required-keys.txt is missing or empty";
  const SourceKeys source = ScanSourceKeys();
  ASSERT_GT(source.filesScanned, 0) << "no source file found below " << SourceDir() << "/src";

  // A key the code composes from a prefix must have its composed forms in the list.
  for (const std::string& prefix : source.prefixes) {
    const bool covered = std::any_of(required.begin(), required.end(), [&](const std::string& k) {
      return k.size() > prefix.size() && k.starts_with(prefix);
    });
    EXPECT_TRUE(covered) << "the code composes keys from \"" << prefix
                         << "\", but lang/required-keys.txt lists none of them";
  }

  std::set<std::string> keys(required.begin(), required.end());
  keys.insert(source.keys.begin(), source.keys.end());
  for (const std::string& code : ShippedCodes()) {
    SCOPED_TRACE("Tolvar." + code + ".lng");
    const OpenedLanguage language(code);
    ASSERT_NE(language.Handle(), nullptr);
    for (const std::string& key : keys) {
      EXPECT_FALSE(GetText(language.Handle(), key, kCompareCapacity).empty())
          << "no text for " << key;
    }
  }
}

TEST_F(ShippedLanguageFiles, TranslationsHoldTheEnglishPlaceholdersAndNoOtherKeys) {
  const OpenedLanguage english("EN");
  ASSERT_NE(english.Handle(), nullptr);
  int keysCompared = 0;
  for (const std::string& code : ShippedCodes()) {
    if (code == "EN") continue;
    SCOPED_TRACE("Tolvar." + code + ".lng");
    const std::optional<std::string> contents = ReadFile(FileOfCode(code));
    ASSERT_TRUE(contents.has_value());
    const OpenedLanguage translation(code);
    ASSERT_NE(translation.Handle(), nullptr);
    for (const KeyLine& line : ParseKeys(*contents)) {
      SCOPED_TRACE("line " + std::to_string(line.lineNumber) + ": " + line.key);
      ASSERT_TRUE(HasKey(translation.Handle(), line.key));
      if (!HasKey(english.Handle(), line.key)) {
        ADD_FAILURE() << "the English file does not define this key";
        continue;
      }
      EXPECT_EQ(CountPlaceholders(translation.Handle(), line.key),
                CountPlaceholders(english.Handle(), line.key));
      ++keysCompared;
    }
  }
  EXPECT_GT(keysCompared, 0);
}

TEST_F(ShippedLanguageFiles, DefineEachKeyOnceWithPlainAsciiTexts) {
  for (const std::string& code : ShippedCodes()) {
    SCOPED_TRACE("Tolvar." + code + ".lng");
    const std::optional<std::string> contents = ReadFile(FileOfCode(code));
    ASSERT_TRUE(contents.has_value());
    const OpenedLanguage language(code);
    ASSERT_NE(language.Handle(), nullptr);
    std::map<std::string, int> firstLine;
    for (const KeyLine& line : ParseKeys(*contents)) {
      SCOPED_TRACE("line " + std::to_string(line.lineNumber) + ": " + line.key);
      // A second definition would be appended to the first on the page.
      const auto [first, inserted] = firstLine.emplace(NormalKey(line.key), line.lineNumber);
      EXPECT_TRUE(inserted) << "already defined on line " << first->second;
      // Pages are declared in their database's character set: letters outside ASCII must be
      // written as HTML character references.
      const std::string text = GetText(language.Handle(), line.key, kCompareCapacity);
      EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) << text;
    }
    for (const std::string_view key : kButtonKeys) {
      // The page escapes button texts, so a character reference would show literally.
      const std::string text = GetText(language.Handle(), key, kCompareCapacity);
      EXPECT_EQ(text.find_first_of("&<>\""), std::string::npos) << key << ": " << text;
    }
  }
}

}  // namespace
