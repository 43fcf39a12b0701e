// Values that go on over CONT and CONC lines (titles, citation pages, texts) read as one text.
#pragma once

#include <string>
#include <string_view>

#include "gedcom/record_tree.h"

// Appends the continuations at the front of `*children` to `*text` (taking them out): a CONC value
// joins the text as it is, a CONT value after one space (a new line, on a page that flows).
void AppendContinuations(RecordList* children, std::string* text);

// Takes the first `tag` line of `*list` with its continuations as one text (AppendContinuations);
// its other sub-records are freed. False when there is none (`*text` empty).
bool TakeLongText(std::string_view tag, RecordList* list, std::string* text);
