// The person heading: name and life span as one piece of HTML.
#include "render/person_heading.h"

#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "render/person_names.h"
#include "render/privacy_rule.h"

namespace {

// The heading of `record` whose name was found (`hasName`) as `name`.
std::string Heading(const Page& page, const RecordNode* record, bool hasName,
                    std::string_view name) {
  // The verdict is fetched first because it outranks the record: a hidden name is replaced even
  // when a NAME line was found.
  const PersonPrivacy privacy = JudgeRecord(page, record);
  std::string heading;
  if (privacy.hidesName) {
    heading = GetText(page.language, kPrivateNameKey);
  } else if (hasName) {
    // The name is the file's text and must be escaped here; the language's texts go in as they
    // are.
    AppendHtmlText(&heading, name);
  } else {
    heading = GetText(page.language, "Person.NoName");
  }
  if (privacy.hidesLifespan) return heading;
  const std::string lifespan = Lifespan(record, page.style);
  // The separator depends on the years, so a heading without them ends at the name. With only a
  // death year, "John Smith" becomes "John Smith&nbsp;&nbsp;- 1920".
  if (!lifespan.empty()) {
    heading += "&nbsp;&nbsp;";
    AppendHtmlText(&heading, lifespan);
  }
  return heading;
}

}  // namespace

std::string PersonHeading(const Page& page, const RecordNode* record) {
  std::string heading = PersonHeadingOfRecord(page, record);
  CutInPlace(heading, kLineCapacity);
  return heading;
}

std::string PersonHeadingOfRecord(const Page& page, const RecordNode* record) {
  std::string name;
  const bool hasName = FindName(record, &name, page.style);
  return Heading(page, record, hasName, name);
}
