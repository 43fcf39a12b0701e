#include "web/tolvar_run.h"

#include <memory>
#include <optional>
#include <string>

#include "foundation/environment.h"
#include "gedcom/database.h"
#include "gedcom/request_context.h"
#include "localisation/language_choice.h"
#include "web/privacy_settings.h"
#include "web/request.h"
#include "web/response.h"

namespace {

// The variable that carries a client's If-Modified-Since header.
constexpr std::string_view kIfModifiedSinceVariable = "HTTP_IF_MODIFIED_SINCE";
// An HTTP date is 29 characters; longer values are malformed anyway.
constexpr std::size_t kHttpDateCapacity = 64;

}  // namespace

bool RunTolvarRequest(OutputSink& out, OutputSink& errors) {
  const PageRequest request = DecodeRequest();
  // A client or proxy that holds the page asks whether it changed: the answer costs a search
  // of the data directory, before the language, the database or the page are touched.
  if (const std::optional<std::string> since =
          GetEnvironmentValue(kIfModifiedSinceVariable, kHttpDateCapacity)) {
    if (AnswerNotModified(out, request, *since)) return out.Finish();
  }
  std::string languageCode;
  LanguageHandle language = ChooseLanguage(&languageCode);
  std::unique_ptr<RequestContext> context;
  const bool opened = OpenRequestContext(request.databaseName, request.personId, &context);

  // Today's date is read once: the templates write it and the privacy rule counts years from it.
  const CalendarDay today = Today();
  std::optional<PrivacyRule> privacy;
  if (opened) {
    privacy = ReadRunPrivacySettings("Tolvar", DataDirectory(), context->database->name,
                                     static_cast<int>(today.year), errors);
    static_cast<void>(errors.Flush());
  }

  WriteResponse(out, opened, context.get(), request, language, languageCode, today,
                privacy ? &*privacy : nullptr);
  const bool written = out.Finish();

  CloseRequestContext(&context);
  CloseAllDatabases();
  CloseLanguage(&language);
  return written;
}
