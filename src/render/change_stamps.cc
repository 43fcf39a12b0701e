#include "render/change_stamps.h"

#include <array>
#include <string>
#include <string_view>

#include "foundation/html.h"

namespace {

// The stamps a record can carry, in the order they are written: GEDCOM 7's creation (CREA) and
// the last change (CHAN).
struct StampKind {
  std::string_view tag;
  std::string_view key;
};
constexpr std::array<StampKind, 2> kStamps = {{
    {"CREA", "Person.Created"},
    {"CHAN", "Person.Changed"},
}};

// Takes the stamp line `tag` out of `*list` and gives the date of its DATE line; empty when there
// is none.
std::string TakeStampDate(RecordList* list, std::string_view tag) {
  std::string value;
  RecordList children;
  std::string date;
  if (TakeSubRecord(tag, list, &value, &children)) {
    TakeSubRecordText("DATE", &children, &date);
  }
  return date;
}

// "(", the text of `key`, a space, the date as stored, ")".
void WriteStamp(const Page& page, std::string_view key, std::string_view date) {
  page.out.Write("(");
  page.out.Write(GetText(page.language, key));
  page.out.Write(" ");
  WriteHtmlText(page.out, date);
  page.out.Write(")");
}

}  // namespace

void WritePersonChangeStamp(const Page& page, RecordList* list) {
  for (const StampKind& stamp : kStamps) {
    const std::string date = TakeStampDate(list, stamp.tag);
    if (date.empty()) continue;
    const bool paragraph = page.style.changeStamps == ChangeStampForm::kParagraph;
    page.out.Write(paragraph ? "<p><font size=-1>" : "<br><font size=-1>");
    WriteStamp(page, stamp.key, date);
    page.out.Write(paragraph ? "</font></p>" : "</font><br>");
  }
}

void WriteFamilyChangeStamp(const Page& page, RecordList* list) {
  for (const StampKind& stamp : kStamps) {
    const std::string date = TakeStampDate(list, stamp.tag);
    if (date.empty()) continue;
    const bool inHeading = page.style.changeStamps == ChangeStampForm::kParagraph;
    page.out.Write(inHeading ? "<font size=-1 style=\"normal\">&nbsp;&nbsp;" : "<font size=-1>");
    WriteStamp(page, stamp.key, date);
    page.out.Write(inHeading ? "</font>" : "</font><br><br>");
  }
}
