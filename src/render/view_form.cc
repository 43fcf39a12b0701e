// The one-button form that asks for another view, and the search form.
#include "render/view_form.h"

#include "foundation/html.h"

namespace {

// Only `value` is escaped. `name` goes out as it stands, so callers pass fixed key names that need
// no escaping.
void WriteHiddenField(OutputSink& out, std::string_view name, std::string_view value) {
  out.Write("<input type=hidden name=\"");
  out.Write(name);
  out.Write("\" value=\"");
  WriteHtmlAttribute(out, value);
  out.WriteLine("\">");
}

}  // namespace

void WriteViewForm(const Page& page, const GedcomDatabase& database, std::string_view personId,
                   std::string_view view, std::string_view label) {
  OutputSink& out = page.out;
  out.WriteLine("<form method=\"get\" action=\"tolvar.cmd\">");
  WriteHiddenField(out, "D", database.name);
  // Only the first character decides, so "G+" leaves out P just as "G" does, while "A" keeps it.
  // The test for an empty view comes first because front() must not be called on an empty view; an
  // empty view keeps P.
  const bool withPerson = view.empty() || (view.front() != 'G' && view.front() != 'E');
  if (withPerson) WriteHiddenField(out, "P", personId);
  WriteHiddenField(out, "V", view);
  // The temporary string lives until the call returns, long enough for the view that refers to it.
  if (page.width > 0) WriteHiddenField(out, "w", std::to_string(page.width));
  out.Write("<input type=\"submit\" value=\"");
  WriteHtmlAttribute(out, label);
  out.WriteLine("\"></form>");
}

void WriteSearchForm(const Page& page, const GedcomDatabase& database, std::string_view words) {
  OutputSink& out = page.out;
  out.WriteLine("<form method=\"get\" action=\"tolvar.cmd\">");
  WriteHiddenField(out, "D", database.name);
  WriteHiddenField(out, "V", "F");
  if (page.width > 0) WriteHiddenField(out, "w", std::to_string(page.width));
  out.Write("<input type=\"text\" name=\"N\" value=\"");
  WriteHtmlAttribute(out, words);
  out.WriteLine("\">");
  out.Write("<input type=\"submit\" value=\"");
  WriteHtmlAttribute(out, GetText(page.language, "Search.Button", kButtonTextCapacity));
  out.WriteLine("\"></form>");
}

// The database name is percent-encoded but `view` is written raw, so it must already be fit for a
// URL. V comes last: whatever the caller writes next extends its value until an "&" or the closing
// quote.
void WriteViewLinkStart(const Page& page, const GedcomDatabase& database, std::string_view view) {
  page.out.Write("<a href=\"tolvar.cmd?D=");
  WriteUrlComponent(page.out, database.name);
  if (page.width > 0) {
    page.out.Write("&w=");
    page.out.WriteCard(page.width);
  }
  page.out.Write("&V=");
  page.out.Write(view);
}

void WriteViewButtons(const Page& page, const GedcomDatabase& database, std::string_view personId,
                      std::span<const ViewButton> buttons) {
  OutputSink& out = page.out;
  out.Write("<TABLE BORDER=0 CELLPADDING=10 CELLSPACING=0 RULES=\"ROWS\" >");
  out.Write("<TR ALIGN=CENTER VALIGN=TOP>");
  for (const ViewButton& button : buttons) {
    out.Write("<TD>");
    // Each cell holds a complete form, so a button submits only its own fields, and P is decided
    // anew for each view.
    WriteViewForm(page, database, personId, button.view,
                  GetText(page.language, button.key, kButtonTextCapacity));
    out.Write("</TD>");
  }
  out.WriteLine("</TR></TABLE>");
}
