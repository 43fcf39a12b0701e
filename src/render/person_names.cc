/*
 * Turns the NAME, BIRT and DEAT lines of a record tree into the display name and the life span.
 * TakeName and FindName differ in whether the line leaves the tree, and both finish in FormatName.
 * Lifespan gets two years from EventYear, which relies on YearOfDate, and LifespanOfYears joins
 * them.
 */
#include "render/person_names.h"

#include <algorithm>

void FormatName(std::string* name, const PageStyle& style) {
  const std::size_t first = name->find('/');
  if (first != std::string::npos) {
    if (first > 0 && (*name)[first - 1] != ' ') {
      (*name)[first] = ' ';
    } else {
      name->erase(first, 1);
    }
  }
  // Searched after the first slash is gone, so a lone slash is not handled twice. Slashes in
  // between stay: "A/B/C/D" becomes "A B/CD".
  const std::size_t last = name->rfind('/');
  if (last != std::string::npos) name->erase(last, 1);
  if (!style.nameKeepsTrailingSpaces) {
    // For a name of spaces only, npos + 1 wraps to 0 and the whole string is erased.
    name->erase(std::min(name->find_last_not_of(' ') + 1, name->size()));
  }
}

bool TakeName(RecordList* tree, std::string* name, const PageStyle& style) {
  if (!TakeSubRecordText("NAME", tree, name)) return false;
  FormatName(name, style);
  return true;
}

bool FindName(const RecordNode* tree, std::string* name, const PageStyle& style) {
  if (!FindSubRecordText("NAME", tree, name)) return false;
  FormatName(name, style);
  return true;
}

std::string EventYear(const RecordNode* tree, std::string_view tag, const PageStyle& style) {
  std::string ignored;
  std::string date;
  const RecordNode* event = FindSubRecordNode(tag, tree, &ignored);
  // Only the first such event counts; a dated second one is not consulted.
  if (event == nullptr || !FindSubRecordText("DATE", event->children.get(), &date)) return {};
  return YearOfDate(date, style);
}

std::string YearOfDate(std::string_view date, const PageStyle& style) {
  const std::size_t space = date.rfind(' ');
  if (style.years == YearForm::kLastWordWithSpace) {
    return std::string(space == std::string_view::npos ? date : date.substr(space));
  }
  const std::string_view year = space == std::string_view::npos ? date : date.substr(space + 1);
  const bool digitsOnly = !year.empty() && std::all_of(year.begin(), year.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
  return digitsOnly ? std::string(year) : std::string();
}

std::string Lifespan(const RecordNode* tree, const PageStyle& style) {
  return LifespanOfYears(EventYear(tree, "BIRT", style), EventYear(tree, "DEAT", style));
}

std::string LifespanOfYears(const std::string& birth, const std::string& death) {
  if (!birth.empty()) return birth + " - " + death;
  if (!death.empty()) return "- " + death;
  return {};
}
