#include "generator/static_page.h"

#include <string>

#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "generator/name_list.h"
#include "generator/static_templates.h"
#include "localisation/language.h"
#include "render/citations.h"
#include "render/page.h"
#include "render/page_style.h"
#include "render/person_section.h"
#include "render/record_details.h"
#include "render/record_summaries.h"

namespace {

// Titles are looked up into texts of this size.
constexpr std::size_t kTitleCapacity = 256;

// The walk keeps its memory bounded whatever the size of the database, within about 120 MiB:
// - the summaries of linked people and families take at most this much (a million people with
//   their families take about 40 MiB); the records beyond it are read each time they are linked;
constexpr std::size_t kSummaryBudget = std::size_t{56} << 20;
// - the record index is held in memory while it is at most this large (about 1.6 million records), and
//   searched by reads of its file beyond;
constexpr std::uint64_t kMostIndexInMemory = std::uint64_t{48} << 20;
// - the GEDCOM file is read through the buffered file's few blocks, never mapped whole.

}  // namespace

std::string DatabaseTitle(GedcomDatabase& db, std::string_view databaseName) {
  std::uint32_t level = 0;
  std::string line;
  ReadFirstLine(db, &level, &line);
  if (level == 0 && (line == "HEAD" || line.starts_with("HEAD "))) {
    RecordList header;
    ReadRecordTree(&db, &header);
    for (const std::string_view tag : {"TITL", "FILE"}) {
      std::string title;
      if (FindSubRecordText(tag, header.get(), &title) && !title.empty()) {
        CutInPlace(title, kTitleCapacity);
        return title;
      }
    }
  }
  return std::string(CutToCapacity(databaseName, kTitleCapacity));
}

void WriteStaticPage(OutputSink& out, GedcomDatabase& db, std::string_view databaseName,
                     LanguageHandle language, const CalendarDay& today, ProgressLine* progress,
                     const PrivacyRule* privacy) {
  out.WriteLine("<html><head><title>");
  WriteHtmlText(out, DatabaseTitle(db, databaseName));
  out.WriteLine("</title>");
  const std::string charset = GetCharsetName(&db);
  out.Write("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=");
  out.Write(charset.empty() ? kDefaultPageCharset : std::string_view(charset));
  out.WriteLine("\" >");
  out.WriteLine(kViewportLine);
  const TemplateOutput templates{out, language, kVesmarkVersion, today};
  WriteStaticTemplate(templates, "head", databaseName);
  out.WriteLine("</head>");
  out.WriteLine(
      "<body text=\"#000000\" bgcolor=\"#FFFFCC\" link=\"#0000EE\" vlink=\"#551A8B\" "
      "alink=\"#FF0000\">");
  WriteStaticTemplate(templates, "header", databaseName);
  {
    const Page page{.out = out,
                    .style = kGeneratorPage,
                    .language = language,
                    .mainDatabase = &db,
                    .utf8 = DeliversUtf8(db),
                    .privacy = privacy};
    WriteNameList(page, db);
  }
  WriteAllPeopleStatic(out, language, db, progress, privacy);
  WriteStaticTemplate(templates, "footer", databaseName);
  out.WriteLine("</body></html>");
}

std::uint32_t WriteAllPeopleStatic(OutputSink& out, LanguageHandle language, GedcomDatabase& db,
                                   ProgressLine* progress, const PrivacyRule* privacy) {
  const std::uint64_t fileSize = db.file->BufferedFileSize();
  std::uint32_t count = 0;
  std::uint32_t level = 0;
  std::string line;
  std::string id;
  RecordList tree;
  if (db.index != nullptr) LimitIndexInMemory(*db.index, kMostIndexInMemory);
  ReadFirstLine(db, &level, &line);
  RecordSummaries summaries(&db, kSummaryBudget);
  PageSources sources;
  const Page page{.out = out,
                  .style = kGeneratorPage,
                  .language = language,
                  .mainDatabase = &db,
                  .utf8 = DeliversUtf8(db),
                  .privacy = privacy,
                  .summaries = &summaries,
                  .sources = &sources};
  while (NextIndividual(db, &id, &tree, &level, &line)) {
    ++count;
    {
      // The section reads the records it links to; the walk goes on where it stopped.
      const ReadPositionGuard walk(db);
      WritePersonSection(page, id, &db, &tree, {}, {}, nullptr);
    }
    out.WriteLine("<br><hr>");
    if (progress != nullptr) progress->Update(GetDatabasePosition(db), fileSize, count);
  }
  if (progress != nullptr) progress->Finish(fileSize, count);
  WriteCitedSources(page);
  out.Write("<p>");
  out.WriteLine(GetTextNumber(language, "Person.Total", count));
  return count;
}
