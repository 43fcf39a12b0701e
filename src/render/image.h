// The picture of a person or a family: the first OBJE sub-record, floating at the right.
#pragma once

#include <string_view>

#include <string>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"

// The path the web server serves the media file `file` (a FILE value) under, as MediaSourcePath
// gives it. A path under "/images" (any letter case) stays as it is. In a GEDCOM 7 database
// (`database` not null, `gedcom7`) a relative path that stays inside its folder (no "/" in front,
// no scheme such as "https:", no ".." part, no backslash), which names a member of the GEDZIP
// archive the database was published from, becomes "/images/<database name>/" and the path: the
// site keeps an archive's media there. Any other path becomes "/images/" and its part after the
// last "/".
[[nodiscard]] std::string MediaSourcePath(const GedcomDatabase* database, std::string_view file);

// Takes the first OBJE of `*list` that is a picture (media.h: its own lines, or the multimedia
// record it points to) out of the list and writes its FILE as <img style="float: right;" src=...
// alt=... title=...>, with the path MediaSourcePath gives for `database` (null: the design's
// paths). The alt text is the path, or a multimedia record's title. A person's picture without
// TITL is titled with `heading` (page HTML, as the person section's heading); a family's picture
// gets a title only from its TITL. Nothing is written when no OBJE is a picture; the other OBJE
// lines stay in the list (WriteFurtherMedia lists them).
void WriteImage(const Page& page, RecordList* list, std::string_view heading, bool family,
                GedcomDatabase* database = nullptr);
