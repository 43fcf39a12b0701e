#include "render/event_details.h"

#include <array>
#include <string>

#include "foundation/html.h"
#include "render/dates.h"
#include "render/notes.h"

namespace {

// The parts of an address below its ADDR line, written in this order.
constexpr std::array<std::string_view, 6> kAddressParts = {"ADR1", "ADR2", "CITY",
                                                           "STAE", "POST", "CTRY"};

// Writes each address line: after the separator in force (the CGI page's ", " form), or
// indented (the generator's form).
class AddressWriter {
 public:
  AddressWriter(const Page& page, std::string separator)
      : page_(page), separator_(std::move(separator)) {}

  void Write(std::string_view value) {
    if (page_.style.addresses == AddressForm::kIndented) {
      WriteIndented(page_, 4, value);
      return;
    }
    // The separator is markup and stays unescaped. After a date without a place, ADDR "Mill House"
    // and CITY "York" give ": Mill House, York".
    page_.out.Write(separator_);
    WriteHtmlText(page_.out, value);
    separator_ = ", ";
  }

 private:
  const Page& page_;
  std::string separator_;
};

}  // namespace

void WriteIndented(const Page& page, std::uint32_t count, std::string_view text) {
  for (std::uint32_t i = 0; i < count; ++i) page.out.Write("&nbsp;");
  WriteHtmlText(page.out, text);
}

void WriteEventDetails(const Page& page, GedcomDatabase* database, RecordList* list) {
  OutputSink& out = page.out;
  std::string separator;
  std::string value;
  if (TakeSubRecordText("DATE", list, &value) && !value.empty()) {
    out.Write(DatePhraseHtml(page.language, value));
    separator = ": ";
  }
  if (TakeSubRecordText("PLAC", list, &value) && !value.empty()) {
    separator = "<br>&nbsp;&nbsp;&nbsp;&nbsp;";
    out.Write(separator);
    WriteHtmlText(out, value);
  }
  RecordList address;
  if (TakeSubRecord("ADDR", list, &value, &address)) {
    AddressWriter writer(page, separator);
    // An address with text of its own is written once, as that text: the structured parts
    // repeat it in pieces, and are written only for an address that has no text.
    bool ownText = !value.empty();
    if (ownText) writer.Write(value);
    while (TakeSubRecordText("CONT", &address, &value)) {
      writer.Write(value);
      ownText = true;
    }
    if (!ownText) {
      for (const std::string_view part : kAddressParts) {
        if (TakeSubRecordText(part, &address, &value)) writer.Write(value);
      }
    }
    FreeTree(&address);
  }
  if (TakeSubRecordText("PHON", list, &value)) WriteIndented(page, 4, value);
  if (page.style.addresses == AddressForm::kCommaSeparated) WriteNotes(page, database, list, "", 0);
  FreeTree(list);
}
