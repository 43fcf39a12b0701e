// The CGI program's pages of records that are not people: a source, a repository, a note (NOTE,
// or GEDCOM 7's shared note SNOTE), a multimedia record, a family, a submitter, and records of
// kinds no page knows (an extension's own records, shown raw). A request that names such a
// record (a source's title links to its page) gets the page of its kind instead of the page of
// an unnamed person: the buttons of the views of the whole database, a heading of the record, and
// what it holds in words, then whatever else it holds raw under "other details", as person pages
// do. A family page with a private partner shows the couple as person links show them and
// withholds the rest, as the partner's own page would.
#pragma once

#include <string>
#include <string_view>

#include "gedcom/record_kinds.h"
#include "gedcom/request_context.h"
#include "render/page.h"

// True when the record whose level-0 text is `recordText` (RequestContext::recordText) has a page
// of its own: every record but a person's.
[[nodiscard]] bool HasRecordPage(std::string_view recordText);

// The title of the page of the context's record, of kind `kind` (HasRecordPage), as page HTML.
// Only reads the record; for a family it reads the partners' summaries, which moves the read
// position of the database.
[[nodiscard]] std::string RecordPageTitle(const Page& page, RequestContext& context,
                                          RecordKind kind);

// Writes the body of the page of the context's record, of kind `kind`, with `title`
// (RecordPageTitle) as its heading. Consumes the context's record.
void WriteRecordPage(const Page& page, RequestContext& context, RecordKind kind,
                     std::string_view title);
