/*
 * Pairs each write to the sink with a flush, returning nothing to callers.
 */
#include "sorter/transcript.h"

void Say(OutputSink& transcript, std::string_view text) {
  transcript.WriteLine(text);
  transcript.Flush();
}

void SayPart(OutputSink& transcript, std::string_view text) {
  transcript.Write(text);
  transcript.Flush();
}
