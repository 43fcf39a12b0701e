// Page templates: copying the site owner's files with their escapes expanded.
#include "web/page_template.h"

#include <ctime>
#include <string>

#include "foundation/file_ops.h"

namespace {

// Copies text files to the page output and replaces the escapes in them. WritePageTemplate picks
// one file by database and language, CopyTemplateFile reads it line by line, and
// ExpandTemplateLine writes each line. An include escape leads back into CopyTemplateFile, so
// these two call each other, and the depth they hand on is what stops the recursion.
constexpr char kEscape = '%';
constexpr char kCtrlZ = '\x1A';

// The file name of an include that starts at the front of `rest` (the text behind "%i"), and
// moves `rest` behind what the name consumed: a quoted name and both its quotes, or an unquoted
// name up to (not including) the next blank.
std::string_view TakeIncludeName(std::string_view& rest) {
  if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
    const char quote = rest.front();
    rest.remove_prefix(1);
    const std::size_t close = rest.find(quote);
    const std::string_view name = rest.substr(0, close);
    // Without a closing quote the name is the whole remainder and nothing is left to write. For 'a
    // b' c the quote is found at 3, four characters go, and the blank and c remain.
    rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
    return name;
  }
  const std::size_t blank = rest.find(' ');
  const std::string_view name = rest.substr(0, blank);
  // Uses the name's length because `blank` is npos when the name ends the line.
  rest.remove_prefix(name.size());
  return name;
}

}  // namespace

CalendarDay Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) return {};
  // tm_year counts from 1900 and tm_mon from 0, so 105 and 2 become March 2005.
  return CalendarDay{.year = static_cast<std::uint32_t>(local.tm_year + 1900),
                     .month = static_cast<std::uint32_t>(local.tm_mon + 1),
                     .day = static_cast<std::uint32_t>(local.tm_mday)};
}

void WriteCurrentDate(OutputSink& out, LanguageHandle language, const CalendarDay& day) {
  const std::uint32_t month = day.month >= 1 && day.month <= 12 ? day.month : 0;
  out.WriteCard(day.day);
  out.WriteChar(' ');
  out.Write(GetText(language, "month." + std::to_string(month), kMonthNameCapacity));
  out.WriteChar(' ');
  out.WriteCard(day.year);
}

void ExpandTemplateLine(const TemplateOutput& output, std::string_view line,
                        std::size_t includeDepth) {
  std::string_view rest = CutToCapacity(line, kLongLineCapacity);
  while (!rest.empty()) {
    const std::size_t escape = rest.find(kEscape);
    output.out.Write(rest.substr(0, escape));
    if (escape == std::string_view::npos) return;
    rest.remove_prefix(escape + 1);
    if (rest.empty()) return;  // a "%" that ends the line writes nothing
    const char kind = rest.front();
    rest.remove_prefix(1);
    switch (kind) {
      case '%':
        output.out.WriteChar('%');
        break;
      case 'd':
        WriteCurrentDate(output.out, output.language, output.today);
        break;
      case 'v':
        output.out.Write(output.version);
        break;
      case 'i':
        // TakeIncludeName moves `rest` behind the name, so the loop goes on with the text after
        // it. That text starts a new output line if the include wrote any lines, as each ends with
        // a line end.
        CopyTemplateFile(output, TakeIncludeName(rest), includeDepth + 1);
        break;
      default:
        output.out.WriteChar('%');
        output.out.WriteChar(kind);
        break;
    }
  }
}

void CopyTemplateFile(const TemplateOutput& output, std::string_view fileName,
                      std::size_t includeDepth) {
  if (includeDepth > kMaxIncludeDepth) return;
  const std::string_view name = CutToCapacity(fileName, kLineCapacity);
  if (name.empty()) return;
  ScopedFile file(OpenFile(name, /*forWrite=*/false));
  if (!file.IsOpen()) return;
  TextLineReader reader(file.Get());
  // Local to each call: during an include the outer ExpandTemplateLine still holds a view of its
  // own line.
  std::string line;
  for (;;) {
    reader.ReadLine(line, kLongLineCapacity);
    // The loop's only exit, so it relies on the reader giving such a line at the end of the file
    // too.
    if (!line.empty() && line.front() == kCtrlZ) return;
    ExpandTemplateLine(output, line, includeDepth);
    output.out.EndLine();
  }
}

void WritePageTemplate(const TemplateOutput& output, std::string_view templateName,
                       std::string_view databaseName, std::string_view languageCode,
                       std::string_view dataDirectory) {
  const std::string name(templateName);
  const bool withDatabase = IsNameInsideFolder(databaseName);
  const bool withLanguage = IsSafeLanguageCode(languageCode);
  std::string candidates[3];
  std::size_t count = 0;
  if (withDatabase) {
    // Joined without a separator, so a non-empty `dataDirectory` must end with "/".
    const std::string base = std::string(dataDirectory) + std::string(databaseName) + "." + name;
    if (withLanguage) candidates[count++] = base + "." + std::string(languageCode);
    candidates[count++] = base;
  }
  if (withLanguage) candidates[count++] = name + "." + std::string(languageCode);
  for (std::size_t i = 0; i < count; ++i) {
    // The first existing file settles the choice, even if it then cannot be opened.
    if (FileExists(candidates[i])) {
      CopyTemplateFile(output, candidates[i]);
      return;
    }
  }
  CopyTemplateFile(output, name);
}
