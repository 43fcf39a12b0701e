// The running report of the GEDCOM tools on standard output (or any sink, in tests).
#pragma once

#include <string_view>

#include "foundation/output_sink.h"

// Writes `text` and a line end and hands them to the system at once, so that each step shows
// while the run goes on. A failing transcript does not stop the run.
void Say(OutputSink& transcript, std::string_view text);

// Writes `text` without a line end, handed to the system at once.
void SayPart(OutputSink& transcript, std::string_view text);
