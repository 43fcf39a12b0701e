// The response of one request of the CGI program: the HTTP header lines, the frame of the page
// around the body that the request's view asks for, the site owner's templates, and the error
// page for a database that cannot be opened. Everything goes through one OutputSink; every line
// ends with CR LF.
#pragma once

#include <string_view>

#include "foundation/output_sink.h"
#include "gedcom/request_context.h"
#include "localisation/language.h"
#include "render/privacy_rule.h"
#include "web/page_template.h"
#include "web/request.h"

// The character set a page declares when its database names none (or there is no database).
inline constexpr std::string_view kDefaultCharset = "IBM850";

// The answer to a conditional request, which needs no page: when `ifModifiedSince` (the value of
// HTTP_IF_MODIFIED_SINCE) is an HTTP date in one of its three forms (ParseHttpDate) and the
// request's database file exists and was not changed after it, writes "Status: 304 Not
// Modified", the "Last-Modified" and "Cache-Control" lines of the page and the empty line, and
// gives true. Otherwise writes nothing and gives false (a malformed date is ignored). Costs one
// search of the data directory for the file; the database is not opened.
[[nodiscard]] bool AnswerNotModified(OutputSink& out, const PageRequest& request,
                                     std::string_view ifModifiedSince,
                                     std::string_view dataDirectory = DataDirectory());

// Writes the whole response: "Last-Modified", "Cache-Control" and "Content-type" lines, the empty
// line, then the page from "<html><head><title>" to "</body></html>"; its head holds the title,
// kViewportLine and the "head" template. A surname or search request whose name index another
// process is still building gets "Status: 503" and "Retry-After" lines first, "Cache-Control:
// no-store", and the page of "Surname.BeingBuilt". A request for a database whose file does not exist, and
// a view of one person (the person page, the ancestors, the descendants) whose identifier no
// record of the database carries, get the line "Status: 404 Not Found" first; the latter's page
// says so and links to the surname index and the page of everyone. `opened` is the result of
// OpenRequestContext; when false, `context` may be null and the error page is written (whatever
// the view). The page body consumes the context's person tree. `today` is what the templates'
// "%d" writes. `privacy` is the site's privacy rule (null: none). Write failures are left in
// `out` for the caller's Finish().
void WriteResponse(OutputSink& out, bool opened, RequestContext* context,
                   const PageRequest& request, LanguageHandle language,
                   std::string_view languageCode, const CalendarDay& today = Today(),
                   const PrivacyRule* privacy = nullptr);
