// Reading the privacy settings file.
#include "web/privacy_settings.h"

#include <charconv>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "foundation/file_ops.h"

namespace {

// The largest number of years accepted; more is surely a slip of the keyboard.
constexpr int kMaxYears = 10000;

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The value without one pair of quotes around it, as a language file may write it.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// One of two words (letters in any case): true for `yes`, false for `no`, nothing otherwise.
std::optional<bool> Choice(std::string_view value, std::string_view yes, std::string_view no) {
  if (EqualIgnoringAsciiCase(value, yes)) return true;
  if (EqualIgnoringAsciiCase(value, no)) return false;
  return std::nullopt;
}

std::optional<int> Years(std::string_view value) {
  int years = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), years);
  if (error != std::errc() || end != value.data() + value.size() || years < 0 ||
      years > kMaxYears) {
    return std::nullopt;
  }
  return years;
}

// Applies one line "key value" to `rule`; false when the line is not a setting with a valid
// value (the rule then gets the safe form of that setting).
bool ApplySetting(std::string_view key, std::string_view value, PrivacyRule* rule) {
  if (key == "Privacy.Living") {
    const std::optional<bool> on = Choice(value, "on", "off");
    rule->livingRule = on.value_or(true);
    return on.has_value();
  }
  if (key == "Privacy.Names") {
    const std::optional<bool> hidden = Choice(value, "hidden", "shown");
    rule->hideNames = hidden.value_or(true);
    return hidden.has_value();
  }
  if (key == "Privacy.Years") {
    const std::optional<int> years = Years(value);
    if (years) rule->years = *years;
    return years.has_value();
  }
  return false;
}

// Reads the settings of `fileName` into `rule`; the first fault goes into `*problem`.
void ReadSettingsFile(std::string_view fileName, PrivacyRule* rule, std::string* problem) {
  const auto complain = [&](std::string what) {
    if (problem->empty()) {
      *problem = std::string(fileName) + ": " + what + "; people presumed living are kept private";
    }
  };
  const ScopedFile file(OpenFile(fileName, false));
  if (!file.IsOpen()) {
    complain("cannot be read");
    rule->livingRule = true;
    return;
  }
  bool faulty = false;
  TextLineReader reader(file.Get());
  std::string line;
  for (std::size_t number = 1;; ++number) {
    reader.ReadLine(line, kLongLineCapacity);
    const std::string_view content = TrimSpaces(line);
    if (!content.empty() && content.front() == kEndOfFileMark) break;
    if (content.empty() || content.front() == '#') continue;
    const std::size_t space = content.find_first_of(" \t");
    const std::string_view key = content.substr(0, space);
    const std::string_view value = space == std::string_view::npos
                                       ? std::string_view()
                                       : Unquoted(TrimSpaces(content.substr(space)));
    if (!ApplySetting(key, value, rule)) {
      complain("line " + std::to_string(number) + " \"" +
               std::string(CutToCapacity(content, kCodeCapacity * 2)) + "\" is not understood");
      faulty = true;
    }
  }
  if (reader.Failed()) {
    complain("cannot be read");
    faulty = true;
  }
  // Whatever else the file says, a faulty file keeps the living private.
  if (faulty) rule->livingRule = true;
}

}  // namespace

std::string DatabasePrivacyFile(std::string_view dataDirectory, std::string_view databaseName) {
  return std::string(dataDirectory) + std::string(databaseName) + ".privacy";
}

std::optional<PrivacyRule> ReadPrivacySettings(std::string_view databaseFile,
                                               std::string_view siteFile, int currentYear,
                                               std::string* problem) {
  problem->clear();
  std::string_view fileName;
  if (!databaseFile.empty() && FileExists(databaseFile)) {
    fileName = databaseFile;
  } else if (!siteFile.empty() && FileExists(siteFile)) {
    fileName = siteFile;
  } else {
    return std::nullopt;
  }
  PrivacyRule rule;
  rule.currentYear = currentYear;
  ReadSettingsFile(fileName, &rule, problem);
  return rule;
}

std::optional<PrivacyRule> ReadRunPrivacySettings(std::string_view program,
                                                  std::string_view dataDirectory,
                                                  std::string_view databaseName, int currentYear,
                                                  OutputSink& errors) {
  std::string problem;
  std::optional<PrivacyRule> rule = ReadPrivacySettings(
      DatabasePrivacyFile(dataDirectory, databaseName), kSitePrivacyFile, currentYear, &problem);
  if (!problem.empty()) {
    errors.Write(program);
    errors.Write(": ");
    errors.WriteLine(problem);
  }
  return rule;
}
