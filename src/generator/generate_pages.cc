#include "generator/generate_pages.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/bounded_text.h"
#include "foundation/file_replace.h"
#include "foundation/output_sink.h"
#include "foundation/temp_files.h"
#include "gedcom/database.h"
#include "generator/progress_line.h"
#include "generator/static_page.h"
#include "generator/static_templates.h"
#include "localisation/language_choice.h"
#include "web/privacy_settings.h"

namespace {

// The database name of the command line: the first argument, cut to the capacity of a file name,
// without trailing blanks. Empty when there is none.
std::string DatabaseName(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return {};
  std::string name(CutToCapacity(argv[1], kLineCapacity));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The directory part of a file name with its "/" ("" for the working directory).
std::string_view DirectoryOf(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

// Writes the page of the open database `db` into a temporary file beside `pageName` and puts it
// in place. False after a failure, with the message lines in *failure; the temporary files are
// then still with `temps`.
bool WritePageFile(GedcomDatabase& db, const std::string& databaseName, const std::string& pageName,
                   LanguageHandle language, const CalendarDay& today, const PrivacyRule* privacy,
                   ProgressLine& progress, TempFiles& temps, std::string* failure) {
  std::string tempName;
  const FileHandle h = temps.Create(tempName, DirectoryOf(pageName));
  if (h == NoHandle) {
    *failure = FailureText("Could not create " + tempName, errno);
    return false;
  }
  OutputSink page(h);
  // A read error, and a file shortened meanwhile, look like the end of the file to the walk, so
  // the page would silently lack the rest of the people: such a page never replaces the old one.
  const SysPos sizeAtStart = db.file->BufferedFileSize();
  WriteStaticPage(page, db, databaseName, language, today, &progress, privacy);
  const int readError = db.file->FirstReadError();
  const bool shortened = db.file->BufferedFileSize() < sizeAtStart;
  // A failed read of the record index makes the later lookups find nothing: the page would
  // lack families and relatives.
  const bool indexFailed = db.index != nullptr && db.index->readFailed;
  const int writeError = CloseOutputFile(page, h, readError == 0 && !shortened && !indexFailed);
  if (readError != 0) {
    *failure = FailureText("Could not read " + databaseName + ".GED", readError);
    return false;
  }
  if (shortened) {
    *failure = "Could not read " + databaseName + ".GED" + std::string(kShortenedWhileWritten);
    return false;
  }
  if (indexFailed) {
    *failure = "Could not read " + databaseName + ".IDX" + std::string(kShortenedWhileWritten);
    return false;
  }
  if (writeError != 0) {
    *failure = FailureText("Could not write " + tempName, writeError);
    return false;
  }
  return ReplaceFileKeepingBackup(tempName, pageName, pageName + ".BAK", temps, failure);
}

// The run after the language was chosen; the exit status.
int Generate(const std::string& databaseName, LanguageHandle language, OutputSink& out,
             OutputSink& err) {
  GedcomDatabase* db = nullptr;
  std::string fileName;
  if (!OpenDatabase(databaseName, &db, &fileName)) {
    const int error = errno;
    out.Write("Cannot open file ");
    out.WriteLine(fileName);
    if (error != 0) out.WriteLine(FailureText("open", error));
    return 1;
  }
  // Today's date is read once: the templates write it and the privacy rule counts years from it.
  const CalendarDay today = Today();
  const std::optional<PrivacyRule> privacy = ReadRunPrivacySettings(
      "Vesmark", kStaticTemplateDirectory, db->name, static_cast<int>(today.year), err);
  const std::string pageName = databaseName + ".html";
  ProgressLine progress(err, ProgressLine::StandardErrorIsTerminal());
  TempFiles temps;
  std::string failure;
  const bool written = WritePageFile(*db, databaseName, pageName, language, today,
                                     privacy ? &*privacy : nullptr, progress, temps, &failure);
  CloseAllDatabases();
  if (written) return 0;
  temps.RemoveAll();
  out.WriteLine(failure);
  return 1;
}

}  // namespace

int GeneratePages(int argc, const char* const* argv) {
  OutputSink out(kStandardOutputHandle);
  OutputSink err(STDERR_FILENO);
  const std::string databaseName = DatabaseName(argc, argv);
  int status = 1;
  if (databaseName.empty()) {
    out.WriteLine(kGeneratorUsage);
  } else {
    // Databases are named relative to the working directory, and their character sets declared
    // as the generated page does.
    SetDataDirectory("");
    SetCharsetRules(CharsetRules::kGenerator);
    LanguageHandle language = ChooseLanguage();
    status = Generate(databaseName, language, out, err);
    CloseLanguage(&language);
  }
  if (!out.Finish()) return 1;
  return status;
}
