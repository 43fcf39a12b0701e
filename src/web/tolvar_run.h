// One run of the CGI program: the request and the language from the environment (QUERY_STRING,
// HTTP_ACCEPT_LANGUAGE, HTTP_IF_MODIFIED_SINCE), the database from the data directory, the response into a sink. The
// program's main calls it with standard output; tests and the fuzz target with a string.
#pragma once

#include "foundation/output_sink.h"

// Answers the request of the environment into `out` (a conditional request whose page has not
// changed with "304 Not Modified" alone, response.h); problems with the privacy settings go to
// `errors`. True when the whole response was written (out.Finish() succeeded). Every database and
// language opened for the run is closed again before the return.
[[nodiscard]] bool RunTolvarRequest(OutputSink& out, OutputSink& errors);
