// The response of one request: header lines, page frame, templates, body or error page.
#include "web/response.h"

#include <string>

#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "gedcom/record_tree.h"
#include "render/citations.h"
#include "render/index_pages.h"
#include "render/page.h"
#include "render/page_style.h"
#include "render/person_heading.h"
#include "render/relative_lists.h"
#include "render/surname_pages.h"
#include "web/http_date.h"

namespace {

// The error page composes its first lines in a buffer of this size; longer lines are cut.
constexpr std::size_t kErrorLineCapacity = 256;

constexpr std::string_view kColouredBody =
    "<body text=\"#000000\" bgcolor=\"#FFFFCC\" link=\"#0000EE\" vlink=\"#551A8B\" "
    "alink=\"#FF0000\">";

// The header lines. A surname page whose name index another process is still building is
// answered with status 503, to be asked again shortly, and is kept by no cache.
void WriteHeaderLines(OutputSink& out, const RequestContext* context, const PageRequest& request,
                      bool beingBuilt) {
  std::string charset = OutputCharsetName(context);
  if (charset.empty()) charset = kDefaultCharset;
  if (beingBuilt) {
    out.WriteLine("Status: 503 Service Unavailable");
    out.WriteLine("Retry-After: 10");
  }
  out.Write("Last-Modified: ");
  out.WriteLine(DatabaseLastModified(request.databaseName));
  out.WriteLine(beingBuilt ? "Cache-Control: no-store"
                           : "Cache-Control: max-age=3600, must-revalidate");
  out.Write("Content-type: text/html; charset=");
  out.WriteLine(charset);
  out.EndLine();
}

// The rest of the title line and the body tag of the error page, then its text.
void WriteErrorPage(OutputSink& out, const PageRequest& request, LanguageHandle language) {
  const std::string notFound = GetText(language, "Tolvar.RecordNotFound");
  std::string line = notFound;
  AppendWithinCapacity(line, "</title></head>", kErrorLineCapacity);
  CutInPlace(line, kErrorLineCapacity);
  out.WriteLine(line);
  out.WriteLine(kColouredBody);
  line = "<h2>";
  AppendWithinCapacity(line, notFound, kErrorLineCapacity);
  AppendWithinCapacity(line, "</h2>", kErrorLineCapacity);
  out.WriteLine(line);
  out.WriteLine(GetText(language, "Tolvar.Nonexistent"));
  out.Write("<br>");
  out.Write(GetText(language, "Tolvar.DatabaseName"));
  out.Write(" = '");
  out.Write(HtmlAttributeText(request.databaseName));
  out.WriteLine("', ");
  out.Write("ID = '");
  out.WriteLine(HtmlAttributeText(request.personId));
  out.Write("', Query string = ");
  out.WriteLine(HtmlAttributeText(request.rawQuery));
}

// The page title: the listing's name for the index pages, the person's heading otherwise.
std::string PageTitle(const Page& page, const RequestContext& context, const PageRequest& request) {
  if (request.view == ViewKind::Everyone) return GetText(page.language, "Tolvar.ListingAll");
  if (request.view == ViewKind::ReallyEveryone) {
    return GetText(page.language, "Tolvar.ListingAllAll");
  }
  if (request.view == ViewKind::Surnames) {
    return SurnamePageTitle(page, request.surnameGiven, request.surname);
  }
  // A copy: the page body still needs the NAME line that the heading takes.
  RecordList copy = CopyTree(context.person.get());
  std::string title = PersonHeading(page, &copy);
  if (title.empty()) {
    title = GetTextA(page.language, "Tolvar.NoName", HtmlAttributeText(context.personId));
  }
  return title;
}

void WriteBody(const Page& page, RequestContext& context, const PageRequest& request,
               std::string_view title, const SurnameSource& surnames) {
  switch (request.view) {
    case ViewKind::Person:
      WritePersonView(page, context, title);
      break;
    case ViewKind::Ancestors:
      WriteAncestors(page, context, request.complete);
      break;
    case ViewKind::Descendants:
      WriteDescendants(page, context, request.complete);
      break;
    case ViewKind::Everyone:
      WriteEveryone(page, context, request.complete);
      break;
    case ViewKind::ReallyEveryone:
      WriteReallyEveryone(page, context, request.complete);
      break;
    case ViewKind::Surnames:
      if (surnames.state == NameIndexState::kBeingBuilt) {
        WriteSurnamesBeingBuilt(page);
      } else if (request.surnameGiven) {
        WriteSurnamePageFrom(page, *context.database, surnames.index.get(), request.surname);
      } else {
        WriteSurnameIndexFrom(page, *context.database, surnames.index.get(), request.initial);
      }
      break;
  }
}

}  // namespace

void WriteResponse(OutputSink& out, bool opened, RequestContext* context,
                   const PageRequest& request, LanguageHandle language,
                   std::string_view languageCode, const CalendarDay& today,
                   const PrivacyRule* privacy) {
  if (!opened) context = nullptr;
  SurnameSource surnames;
  if (context != nullptr && request.view == ViewKind::Surnames) {
    surnames = OpenSurnameSource(*context->database);
  }
  WriteHeaderLines(out, context, request, surnames.state == NameIndexState::kBeingBuilt);
  const TemplateOutput templates{
      .out = out, .language = language, .version = kTolvarVersion, .today = today};
  out.WriteLine("<html><head><title>");
  if (context == nullptr) {
    WriteErrorPage(out, request, language);
  } else {
    PageSources sources;
    const Page page{.out = out,
                    .style = kCgiPage,
                    .language = language,
                    .width = request.width,
                    .mainDatabase = context->database,
                    .utf8 = context->database->utf8,
                    .privacy = privacy,
                    .sources = &sources};
    const std::string title = PageTitle(page, *context, request);
    out.Write(title);
    out.WriteLine("</title></head>");
    const bool coloured = request.view == ViewKind::Person || request.complete;
    out.WriteLine(coloured ? kColouredBody : "<body>");
    WritePageTemplate(templates, "header", request.databaseName, languageCode);
    WriteBody(page, *context, request, title, surnames);
    // A failed read ends the readers as the end of a file would; the page must not pass for
    // the whole of the data.
    if (AnyDatabaseReadFailed()) {
      out.Write("<p><b>");
      out.Write(GetText(language, "Tolvar.ReadFailed"));
      out.WriteLine("</b></p>");
    }
  }
  WritePageTemplate(templates, "footer", request.databaseName, languageCode);
  out.WriteLine("</body></html>");
}
