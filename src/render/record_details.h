// What records that are not people hold, written for a reader: the details of a source and of a
// repository below their headings (the record pages of the CGI program and the sources at the end
// of the generated page).
#pragma once

#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/citations.h"
#include "render/page.h"

// The title of a source record from its sub-records (only read): TITL, else ABBR, with their
// continuations; `id` when it has neither.
[[nodiscard]] std::string SourceTitleOf(const RecordNode* record, std::string_view id);

// The name of a repository record from its sub-records (only read); `id` when it has none.
[[nodiscard]] std::string RepositoryNameOf(const RecordNode* record, std::string_view id);

// Writes the details of the source whose sub-records are `*record` (consumed) in `database`: its
// author, publication, short title, text, the events it records, its repositories (name,
// address, links, call numbers), notes and change stamp, then whatever else it holds raw, with
// the marks of its own citations filed in `*citations`.
void WriteSourceDetails(const Page& page, GedcomDatabase* database, RecordList* record,
                        CitationList* citations);

// Writes the details of the repository whose sub-records are `*record` (consumed): address,
// telephone, e-mail, web links, notes, change stamp and the rest raw.
void WriteRepositoryDetails(const Page& page, GedcomDatabase* database, RecordList* record,
                            CitationList* citations);

// Writes the end of the details of a record that is not a person (consumed): its contacts
// (e-mail, fax, web links), media, notes and change stamp, then whatever else it holds raw under
// "other details", with the marks of its citations filed in `*citations`.
void WriteRecordEnd(const Page& page, GedcomDatabase* database, RecordList* record,
                    CitationList* citations);

// The generated page's list of the sources cited on it (PageSources::Cited), at its end: the
// heading "Source.Heading", then each source once, with its anchor (SourceAnchorName), its title
// and its details.
void WriteCitedSources(const Page& page);
