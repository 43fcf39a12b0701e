// Fuzz target: a whole request of the CGI program, through the same function as the program, on
// fuzzed data. The input holds, separated by lines "=====": QUERY_STRING, HTTP_ACCEPT_LANGUAGE,
// the database "one", the database "two" (which "one" reaches through pointers such as
// "@two:I1@") and the privacy settings of "one". Every response must be a complete page: header
// lines, an empty line, then the page from "<html><head><title>" to "</body></html>", with header
// lines of their fixed shapes and only the markup the program writes itself.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/output_sink.h"
#include "fuzz_support.h"
#include "gedcom/database.h"
#include "localisation/language.h"
#include "support/page_markup.h"
#include "web/tolvar_run.h"

using fuzz_support::Check;

namespace {

std::string dataDirectory;

// Sets the variable to `value`, cut at its first 0 byte as the environment would cut it.
void SetVariable(const char* name, std::string_view value) {
  const std::string text(value.substr(0, value.find('\0')));
  Check(setenv(name, text.c_str(), 1) == 0);
}

// The response is the header lines, an empty line and one whole page; every line ends in CR LF.
void CheckCompletePage(std::string_view response) {
  const std::size_t headerEnd = response.find("\r\n\r\n");
  Check(headerEnd != std::string_view::npos);
  Check(response.substr(0, headerEnd).find("Content-type: text/html") != std::string_view::npos);
  const std::string_view page = response.substr(headerEnd + 4);
  Check(page.starts_with("<html><head><title>\r\n"));
  Check(page.ends_with("</body></html>\r\n"));
  Check(page.find("</body></html>") == page.size() - 16);
  const std::string problem = FindResponseProblem(response);
  if (!problem.empty()) {
    std::fprintf(stderr, "markup problem: %s\n", problem.c_str());
    Check(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The site: the working directory holds data/ (and no templates); the languages are the
  // project's own files.
  const std::string site = fuzz_support::MakePrivateDirectory("gt-fuzz-tolvar");
  Check(chdir(site.c_str()) == 0);
  dataDirectory = site + "/data";
  Check(mkdir(dataDirectory.c_str(), 0700) == 0);
  SetDataDirectory("data/");
  SetLanguageDirectory(GT_LANGUAGE_DIR);
  Check(setenv("TZ", "UTC", 1) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = fuzz_support::SplitParts(bytes, "\n=====\n", 5);
  // Each run starts from the files of this input alone, without the indexes of the last one.
  fuzz_support::EmptyDirectory(dataDirectory);
  fuzz_support::WriteWholeFile(dataDirectory + "/one.ged", parts[2]);
  fuzz_support::WriteWholeFile(dataDirectory + "/two.ged", parts[3]);
  if (!parts[4].empty()) fuzz_support::WriteWholeFile(dataDirectory + "/one.privacy", parts[4]);
  SetVariable("QUERY_STRING", parts[0]);
  SetVariable("HTTP_ACCEPT_LANGUAGE", parts[1]);

  std::string response;
  std::string errors;
  {
    OutputSink out(&response);
    OutputSink errorSink(&errors);
    Check(RunTolvarRequest(out, errorSink));
    Check(errorSink.Finish());
  }
  CheckCompletePage(response);
  // The run closed what it opened.
  Check(!LanguageUseCount("EN").has_value());
  return 0;
}
