// The response of one request: header lines, page frame, templates, body or error page.
#include "web/response.h"

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "gedcom/record_tree.h"
#include "render/citations.h"
#include "render/index_pages.h"
#include "render/page.h"
#include "render/page_style.h"
#include "render/person_heading.h"
#include "render/record_pages.h"
#include "render/relative_lists.h"
#include "render/search_page.h"
#include "render/surname_pages.h"
#include "render/view_form.h"
#include "web/http_date.h"

namespace {

// The error page composes its first lines in a buffer of this size; longer lines are cut.
constexpr std::size_t kErrorLineCapacity = 256;

// The kinds of answer, by their status line.
enum class Answer : std::uint8_t {
  kPage,        // the page asked for, or the error page of a database that cannot be opened
  kNoDatabase,  // 404: there is no such database
  kNoRecord,    // 404: a view of one person, and no record of the database has its identifier
  kBeingBuilt,  // 503: a surname or search page while another process builds its name index
};

constexpr std::string_view kColouredBody =
    "<body text=\"#000000\" bgcolor=\"#FFFFCC\" link=\"#0000EE\" vlink=\"#551A8B\" "
    "alink=\"#FF0000\">";

// The status lines of an answer that is not the page asked for; none for a page.
void WriteStatusLines(OutputSink& out, Answer answer) {
  switch (answer) {
    case Answer::kPage:
      return;
    case Answer::kNoDatabase:
    case Answer::kNoRecord:
      out.WriteLine("Status: 404 Not Found");
      return;
    case Answer::kBeingBuilt:
      // To be asked again shortly.
      out.WriteLine("Status: 503 Service Unavailable");
      out.WriteLine("Retry-After: 10");
      return;
  }
}

// "Last-Modified" and "Cache-Control", which every answer carries; a page whose name index is
// still being built is kept by no cache.
void WriteCacheLines(OutputSink& out, std::string_view databaseName, bool keep = true) {
  out.Write("Last-Modified: ");
  out.WriteLine(DatabaseLastModified(databaseName));
  out.WriteLine(keep ? "Cache-Control: max-age=3600, must-revalidate" : "Cache-Control: no-store");
}

void WriteHeaderLines(OutputSink& out, const RequestContext* context, const PageRequest& request,
                      Answer answer) {
  std::string charset = OutputCharsetName(context);
  if (charset.empty()) charset = kDefaultCharset;
  WriteStatusLines(out, answer);
  WriteCacheLines(out, request.databaseName, answer != Answer::kBeingBuilt);
  out.Write("Content-type: text/html; charset=");
  out.WriteLine(charset);
  out.EndLine();
}

// The end of the head of every page, behind the title line: the viewport line and the site
// owner's "head" template.
void WriteHeadEnd(const TemplateOutput& templates, const PageRequest& request,
                  std::string_view languageCode) {
  templates.out.WriteLine(kViewportLine);
  WritePageTemplate(templates, "head", request.databaseName, languageCode);
  templates.out.WriteLine("</head>");
}

// The rest of the title line of the error page (a database that cannot be opened).
void WriteErrorTitle(OutputSink& out, LanguageHandle language) {
  std::string line = GetText(language, "Tolvar.RecordNotFound");
  AppendWithinCapacity(line, "</title>", kErrorLineCapacity);
  CutInPlace(line, kErrorLineCapacity);
  out.WriteLine(line);
}

// The body tag and text of the error page.
void WriteErrorPage(OutputSink& out, const PageRequest& request, LanguageHandle language) {
  const std::string notFound = GetText(language, "Tolvar.RecordNotFound");
  out.WriteLine(kColouredBody);
  std::string line = "<h2>";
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

// The body of a request for an identifier that no record of the database carries: the words of
// it, and links to the pages that list the database's people instead of views of nobody.
void WriteNoRecordBody(const Page& page, const RequestContext& context) {
  OutputSink& out = page.out;
  out.Write("<h2>");
  out.Write(GetText(page.language, "Tolvar.RecordNotFound"));
  out.WriteLine("</h2>");
  out.Write("<p>");
  out.Write(GetTextWithHtml(page, "Tolvar.NoSuchRecord", HtmlAttributeText(context.personId)));
  out.WriteLine("</p>");
  out.Write("<p>");
  WriteViewLinkStart(page, *context.database, "S");
  out.Write("\">");
  out.Write(GetText(page.language, "Surname.BackToIndex"));
  out.WriteLine("</a><br>");
  WriteViewLinkStart(page, *context.database, "E");
  out.Write("\">");
  out.Write(GetText(page.language, "Person.AllPeople"));
  out.WriteLine("</a></p>");
}

// The page title: the listing's name for the index pages, the view and the person's heading
// otherwise.
std::string PageTitle(const Page& page, const RequestContext& context, const PageRequest& request) {
  if (request.view == ViewKind::Everyone) return GetText(page.language, "Tolvar.ListingAll");
  if (request.view == ViewKind::ReallyEveryone) {
    return GetText(page.language, "Tolvar.ListingAllAll");
  }
  if (request.view == ViewKind::Surnames) {
    return SurnamePageTitle(page, request.surnameGiven, request.surname);
  }
  if (request.view == ViewKind::Find) {
    return SearchPageTitle(page, *context.database, request.surname);
  }
  std::string title = PersonHeading(page, context.person.get());
  if (title.empty()) {
    title = GetTextA(page.language, "Tolvar.NoName", HtmlAttributeText(context.personId));
  }
  if (request.view == ViewKind::Ancestors) {
    return GetTextWithHtml(page, "Tolvar.ListingAncestors", title);
  }
  if (request.view == ViewKind::Descendants) {
    return GetTextWithHtml(page, "Tolvar.ListingDescendants", title);
  }
  return title;
}

// The views that show one person (and the person's relatives).
bool ShowsPerson(ViewKind view) {
  return view == ViewKind::Person || view == ViewKind::Ancestors || view == ViewKind::Descendants;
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
    case ViewKind::Find:
      if (surnames.state == NameIndexState::kBeingBuilt) {
        WriteSurnamesBeingBuilt(page);
      } else {
        WriteSearchPageFrom(page, *context.database, surnames.index.get(), request.surname);
      }
      break;
  }
}

Answer AnswerOf(bool opened, const RequestContext* context, const PageRequest& request,
                const SurnameSource& surnames) {
  if (!opened || context == nullptr) {
    return DatabaseFileTime(request.databaseName) ? Answer::kPage : Answer::kNoDatabase;
  }
  if (ShowsPerson(request.view) && !context->recordFound) return Answer::kNoRecord;
  if (surnames.state == NameIndexState::kBeingBuilt) return Answer::kBeingBuilt;
  return Answer::kPage;
}

}  // namespace

bool AnswerNotModified(OutputSink& out, const PageRequest& request,
                       std::string_view ifModifiedSince, std::string_view dataDirectory) {
  const std::optional<FileDateTime> since = ParseHttpDate(ifModifiedSince);
  if (!since) return false;
  const std::optional<FileDateTime> modified =
      DatabaseFileTime(request.databaseName, dataDirectory);
  if (!modified || EarlierThan(*since, *modified)) return false;
  out.WriteLine("Status: 304 Not Modified");
  WriteCacheLines(out, request.databaseName);
  out.EndLine();
  return true;
}

void WriteResponse(OutputSink& out, bool opened, RequestContext* context,
                   const PageRequest& request, LanguageHandle language,
                   std::string_view languageCode, const CalendarDay& today,
                   const PrivacyRule* privacy) {
  if (!opened) context = nullptr;
  SurnameSource surnames;
  if (context != nullptr &&
      (request.view == ViewKind::Surnames || request.view == ViewKind::Find)) {
    surnames = OpenSurnameSource(*context->database);
  }
  const Answer answer = AnswerOf(opened, context, request, surnames);
  WriteHeaderLines(out, context, request, answer);
  const TemplateOutput templates{
      .out = out, .language = language, .version = kTolvarVersion, .today = today};
  out.WriteLine("<html><head><title>");
  if (context == nullptr) {
    WriteErrorTitle(out, language);
    WriteHeadEnd(templates, request, languageCode);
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
    const bool noRecord = answer == Answer::kNoRecord;
    // A request for a source, a family or another record that is not a person gets its page.
    const RecordKind kind = RecordKindOf(context->recordText);
    const bool recordPage = !noRecord && request.view == ViewKind::Person && context->recordFound &&
                            HasRecordPage(context->recordText);
    const std::string title = noRecord     ? GetText(language, "Tolvar.RecordNotFound")
                              : recordPage ? RecordPageTitle(page, *context, kind)
                                           : PageTitle(page, *context, request);
    out.Write(title);
    out.WriteLine("</title>");
    WriteHeadEnd(templates, request, languageCode);
    const bool coloured = request.view == ViewKind::Person || request.complete;
    out.WriteLine(coloured ? kColouredBody : "<body>");
    WritePageTemplate(templates, "header", request.databaseName, languageCode);
    if (noRecord) {
      WriteNoRecordBody(page, *context);
    } else if (recordPage) {
      WriteRecordPage(page, *context, kind, title);
    } else {
      WriteBody(page, *context, request, title, surnames);
    }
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
