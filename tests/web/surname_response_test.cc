// The response to a surname or search request while another process builds the database's name
// index: it waits, then answers status 503 with the "being built" page, kept by no cache; once the
// index is there the same request gets its page.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "gedcom/request_context.h"
#include "names/name_index.h"
#include "support/test_support.h"
#include "web/request.h"
#include "web/response.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

std::string Respond(const std::string& query) {
  PageRequest request = DecodeQuery(query);
  std::unique_ptr<RequestContext> context;
  const bool opened = OpenRequestContext(request.databaseName, request.personId, &context);
  std::string response;
  OutputSink out(&response);
  WriteResponse(out, opened, context.get(), request, nullptr, "en", CalendarDay{}, nullptr);
  EXPECT_TRUE(out.Finish());
  CloseRequestContext(&context);
  CloseAllDatabases();
  return response;
}

TEST(SurnameResponse, WhileAnotherProcessBuildsTheIndexTheAnswerIs503) {
  TempDir dir;
  mkdir(dir.File("data").c_str(), 0755);
  const std::string gedcom = dir.File("data/family.GED");
  WriteFile(gedcom, "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n0 TRLR\n");
  SetDataDirectory(dir.Path() + "/data/");
  SetNameIndexWait(100);
  // The lock of a build, held by this process on a descriptor of its own (flock locks are held
  // per open file, so the request's own open of the file finds it taken).
  const int builder = open(gedcom.c_str(), O_RDONLY);
  ASSERT_GE(builder, 0);
  ASSERT_EQ(flock(builder, LOCK_EX), 0);
  for (const char* query : {"D=family&V=S", "D=family&V=F&N=ann", "D=family&V=F&N=--"}) {
    SCOPED_TRACE(query);
    const std::string busy = Respond(query);
    EXPECT_TRUE(busy.starts_with("Status: 503 Service Unavailable\r\nRetry-After: 10\r\n"))
        << busy;
    EXPECT_NE(busy.find("Cache-Control: no-store\r\n"), std::string::npos);
    // The page of "Surname.BeingBuilt" (no language here: its text is empty) instead of the
    // index or the people found.
    EXPECT_TRUE(busy.ends_with("<body>\r\n<p></p>\r\n</body></html>\r\n")) << busy;
  }
  close(builder);
  const std::string page = Respond("D=family&V=S");
  EXPECT_TRUE(page.starts_with("Last-Modified: ")) << page;
  EXPECT_NE(page.find("N=Lee"), std::string::npos) << page;
  const std::string found = Respond("D=family&V=F&N=ann");
  EXPECT_TRUE(found.starts_with("Last-Modified: ")) << found;
  EXPECT_NE(found.find("&P=I1\">Ann Lee</a>"), std::string::npos) << found;
  SetNameIndexWait(20'000);
  SetDataDirectory("data/");
}

}  // namespace
