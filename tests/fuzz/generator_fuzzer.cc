// Fuzz target: the generated page of a fuzzed database, written as the generator writes it. The
// input holds, separated by lines "=====": the database "one", the database "two" (which "one"
// reaches through pointers such as "@two:I1@") and the privacy settings of "one". The page must
// be whole and hold only the markup the generator writes itself.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/output_sink.h"
#include "fuzz_support.h"
#include "gedcom/database.h"
#include "generator/static_page.h"
#include "generator/static_templates.h"
#include "localisation/language.h"
#include "support/page_markup.h"
#include "web/privacy_settings.h"

using fuzz_support::Check;

namespace {

std::string site;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The working directory holds the databases and data/ (the privacy settings); no templates.
  site = fuzz_support::MakePrivateDirectory("gt-fuzz-vesmark");
  Check(chdir(site.c_str()) == 0);
  Check(mkdir((site + "/data").c_str(), 0700) == 0);
  SetDataDirectory("");
  SetCharsetRules(CharsetRules::kGenerator);
  SetLanguageDirectory(GT_LANGUAGE_DIR);
  Check(setenv("TZ", "UTC", 1) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = fuzz_support::SplitParts(bytes, "\n=====\n", 3);
  fuzz_support::EmptyDirectory(site + "/data");
  for (const char* stale : {"one.IDX", "two.IDX"}) unlink(stale);
  fuzz_support::WriteWholeFile(site + "/one.GED", parts[0]);
  fuzz_support::WriteWholeFile(site + "/two.GED", parts[1]);
  if (!parts[2].empty()) fuzz_support::WriteWholeFile(site + "/data/one.privacy", parts[2]);

  std::string page;
  std::string errors;
  LanguageHandle language = OpenLanguage("Tolvar", "EN");
  GedcomDatabase* db = nullptr;
  if (OpenDatabase("one", &db)) {
    const CalendarDay today{.year = 2026, .month = 12, .day = 18};
    OutputSink errorSink(&errors);
    const std::optional<PrivacyRule> privacy = ReadRunPrivacySettings(
        "Vesmark", kStaticTemplateDirectory, db->name, static_cast<int>(today.year), errorSink);
    {
      OutputSink out(&page);
      WriteStaticPage(out, *db, "one", language, today, nullptr, privacy ? &*privacy : nullptr);
      Check(out.Finish());
    }
    Check(page.starts_with("<html><head><title>\r\n"));
    Check(page.ends_with("</body></html>\r\n"));
    const std::string problem = FindMarkupProblem(page);
    if (!problem.empty()) {
      std::fprintf(stderr, "markup problem: %s\n", problem.c_str());
      Check(false);
    }
  }
  CloseAllDatabases();
  CloseLanguage(&language);
  return 0;
}
