// Notes of a record, inline or by pointer to a NOTE record, written as paragraphs.
#pragma once

#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"

// Takes the next note that has something to show out of `*list` (NOTE lines before it that have
// neither a text nor a continuation are taken and dropped). `*text` receives the note's first
// line and `*continuation` its sub-records (owned by the caller). A note "@N1@" or
// "@other:N1@" is read from the database it names. False when there is no further note, or a
// pointer leads to no record (the NOTE lines after it stay in the list).
bool TakeNote(GedcomDatabase* database, RecordList* list, std::string* text,
              RecordList* continuation);

// Writes every note of `*list` (taking them out of it) as a paragraph of HTML text: CONC values
// join the line, CONT values start a new one after "<br>" (the generator's style joins all with
// a space). When there is a note and `headingKey` is not empty, the heading "<hN>" text "</hN>"
// with N = `level` comes first, once. Other sub-records of a note are dropped.
void WriteNotes(const Page& page, GedcomDatabase* database, RecordList* list,
                std::string_view headingKey, int level);
