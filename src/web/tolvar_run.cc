/*
 * Settles the language, the request, the database and the privacy rule before WriteResponse
 * starts. A database that does not open does not end the run: the response is still written, with
 * no privacy rule.
 */
#include "web/tolvar_run.h"

#include <memory>
#include <optional>
#include <string>

#include "gedcom/database.h"
#include "gedcom/request_context.h"
#include "localisation/language_choice.h"
#include "web/privacy_settings.h"
#include "web/request.h"
#include "web/response.h"

bool RunTolvarRequest(OutputSink& out, OutputSink& errors) {
  std::string languageCode;
  LanguageHandle language = ChooseLanguage(&languageCode);
  const PageRequest request = DecodeRequest();
  std::unique_ptr<RequestContext> context;
  const bool opened = OpenRequestContext(request.databaseName, request.personId, &context);

  // Today's date is read once: the templates write it and the privacy rule counts years from it.
  const CalendarDay today = Today();
  // Stays empty when no database opened, since the settings are looked up by the database's name.
  std::optional<PrivacyRule> privacy;
  if (opened) {
    privacy = ReadRunPrivacySettings("Tolvar", DataDirectory(), context->database->name,
                                     static_cast<int>(today.year), errors);
    static_cast<void>(errors.Flush());
  }

  WriteResponse(out, opened, context.get(), request, language, languageCode, today,
                privacy ? &*privacy : nullptr);
  // Finishes the output and keeps its result before the context, databases and language used for
  // the response are closed.
  const bool written = out.Finish();

  CloseRequestContext(&context);
  CloseAllDatabases();
  CloseLanguage(&language);
  return written;
}
