// The person heading: name and life span as one piece of HTML.
#include "render/person_heading.h"

#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "render/person_names.h"

std::string PersonHeading(const Page& page, RecordList* record) {
  std::string heading;
  std::string name;
  if (TakeName(record, &name, page.style)) {
    AppendHtmlText(&heading, name);
  } else {
    heading = GetText(page.language, "Person.NoName");
  }
  const std::string lifespan = Lifespan(record->get(), page.style);
  if (!lifespan.empty()) {
    heading += "&nbsp;&nbsp;";
    AppendHtmlText(&heading, lifespan);
  }
  CutInPlace(heading, kLineCapacity);
  return heading;
}
