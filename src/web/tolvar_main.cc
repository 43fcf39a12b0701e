// Tolvar, the CGI program: one run answers one request. The language comes from
// HTTP_ACCEPT_LANGUAGE, the request from QUERY_STRING; the response goes to standard output.
// Exit status 0 once the whole response was written, 1 when standard output failed (the client
// went away), so that the web server's log shows it.
#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "gedcom/request_context.h"
#include "localisation/language_choice.h"
#include "web/privacy_settings.h"
#include "web/request.h"
#include "web/response.h"

int main() {
  // A client that went away shows as a failed write, not as a killed process.
  std::signal(SIGPIPE, SIG_IGN);

  std::string languageCode;
  LanguageHandle language = ChooseLanguage(&languageCode);
  const PageRequest request = DecodeRequest();
  std::unique_ptr<RequestContext> context;
  const bool opened = OpenRequestContext(request.databaseName, request.personId, &context);

  // Today's date is read once: the templates write it and the privacy rule counts years from it.
  const CalendarDay today = Today();
  std::optional<PrivacyRule> privacy;
  if (opened) {
    // A problem with the settings goes to standard error, which the web server logs.
    OutputSink errors(STDERR_FILENO);
    privacy = ReadRunPrivacySettings("Tolvar", DataDirectory(), context->database->name,
                                     static_cast<int>(today.year), errors);
    static_cast<void>(errors.Finish());
  }

  OutputSink out(kStandardOutputHandle);
  WriteResponse(out, opened, context.get(), request, language, languageCode, today,
                privacy ? &*privacy : nullptr);
  const bool written = out.Finish();

  CloseRequestContext(&context);
  CloseAllDatabases();
  CloseLanguage(&language);
  return written ? 0 : 1;
}
