#include "render/change_stamps.h"

#include <string>

#include "foundation/html.h"

namespace {

// Takes CHAN out of `*list` and gives the date of its DATE line; empty when there is none.
std::string TakeChangeDate(RecordList* list) {
  std::string value;
  RecordList children;
  std::string date;
  if (TakeSubRecord("CHAN", list, &value, &children)) {
    TakeSubRecordText("DATE", &children, &date);
  }
  return date;
}

// "(", the text of "Person.Changed", a space, the date as stored, ")".
void WriteChanged(const Page& page, std::string_view date) {
  page.out.Write("(");
  page.out.Write(GetText(page.language, "Person.Changed"));
  page.out.Write(" ");
  WriteHtmlText(page.out, date);
  page.out.Write(")");
}

}  // namespace

void WritePersonChangeStamp(const Page& page, RecordList* list) {
  const std::string date = TakeChangeDate(list);
  if (date.empty()) return;
  const bool paragraph = page.style.changeStamps == ChangeStampForm::kParagraph;
  page.out.Write(paragraph ? "<p><font size=-1>" : "<br><font size=-1>");
  WriteChanged(page, date);
  page.out.Write(paragraph ? "</font></p>" : "</font><br>");
}

void WriteFamilyChangeStamp(const Page& page, RecordList* list) {
  const std::string date = TakeChangeDate(list);
  if (date.empty()) return;
  const bool inHeading = page.style.changeStamps == ChangeStampForm::kParagraph;
  page.out.Write(inHeading ? "<font size=-1 style=\"normal\">&nbsp;&nbsp;" : "<font size=-1>");
  WriteChanged(page, date);
  page.out.Write(inHeading ? "</font>" : "</font><br><br>");
}
