// Tolvar, the CGI program: one run answers one request. The language comes from
// HTTP_ACCEPT_LANGUAGE, the request from QUERY_STRING; the response goes to standard output.
// Exit status 0 once the whole response was written, 1 when standard output failed (the client
// went away), so that the web server's log shows it.
#include <unistd.h>

#include <csignal>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "web/tolvar_run.h"

namespace {
constexpr std::size_t kWidePipeBytes = 1 << 20;
}  // namespace

int main() {
  // A client that went away shows as a failed write, not as a killed process.
  std::signal(SIGPIPE, SIG_IGN);
  // A page of everyone runs to megabytes: a wider pipe lets it reach the server in a few writes.
  WidenPipe(kStandardOutputHandle, kWidePipeBytes);

  // A problem with the privacy settings goes to standard error, which the web server logs.
  OutputSink errors(STDERR_FILENO);
  OutputSink out(kStandardOutputHandle);
  const bool written = RunTolvarRequest(out, errors);
  static_cast<void>(errors.Finish());
  return written ? 0 : 1;
}
