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

// Writes the whole response: "Last-Modified", "Cache-Control" and "Content-type" lines, the empty
// line, then the page from "<html><head><title>" to "</body></html>". A surname request whose
// name index another process is still building gets "Status: 503" and "Retry-After" lines first,
// "Cache-Control: no-store", and the page of "Surname.BeingBuilt". `opened` is the result of
// OpenRequestContext; when false, `context` may be null and the error page is written (whatever
// the view). The page body consumes the context's person tree. `today` is what the templates'
// "%d" writes. `privacy` is the site's privacy rule (null: none). Write failures are left in
// `out` for the caller's Finish().
void WriteResponse(OutputSink& out, bool opened, RequestContext* context,
                   const PageRequest& request, LanguageHandle language,
                   std::string_view languageCode, const CalendarDay& today = Today(),
                   const PrivacyRule* privacy = nullptr);
