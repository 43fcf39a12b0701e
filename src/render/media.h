// Media of a person, a family or a source: OBJE lines, written inline or pointing to a multimedia
// record (GEDCOM 5.5, 5.5.1 and 7.0 forms), shown as the section's picture or as links.
//
// A medium is a picture when its format is an image format (a FORM such as "jpg" or a media type
// "image/…"; without a FORM, any file the design would show as a picture) and its file is not a
// web address. Anything else is a link: a web address (http, https, or FORM URL) to itself, only
// when it is an http or https address, and a file to the path the web server serves it under.
// No medium's path or title ever reaches a page other than as escaped text.
#pragma once

#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/page.h"

// What one OBJE line shows: its first file, the format and the title.
struct Medium {
  std::string file;   // the first FILE value; empty when there is none
  std::string form;   // the FORM of that file (or of the OBJE, GEDCOM 5.5); empty when none
  std::string title;  // TITL of the pointer line, of the OBJE, or of its first file; may be empty
  bool hasTitle = false;    // a TITL line was there, even an empty one
  bool fromRecord = false;  // read from a multimedia record the line points to
};

// The medium of an OBJE line with value `value` and sub-records `*children` (consumed) of
// `database`: the lines themselves, or for a pointer ("@M1@", "@other:M1@") the multimedia record
// it names, whose title the pointer line's own TITL overrides. False when the line leads to no
// record, to a record that is not a multimedia record, or to nothing ("@VOID@").
bool ReadMedium(GedcomDatabase* database, std::string_view value, RecordList* children,
                Medium* medium);

// The same for the sub-records of a multimedia record itself (consumed in part: FILE, FORM and
// TITL are taken; the rest stays for the record's page).
void ReadMediumRecord(RecordList* record, Medium* medium);

// True when the medium is shown as a picture (see the top of this file).
[[nodiscard]] bool IsPicture(const Medium& medium);

// Writes the medium as a link: its title (else its file) as text, to the file's web address or
// served path; a web address of another scheme is written as text only.
void WriteMediumLink(const Page& page, const GedcomDatabase* database, const Medium& medium);

// Writes the medium as a line: the text of "Media.Link", its link and "<br>".
void WriteMediumLine(const Page& page, const GedcomDatabase* database, const Medium& medium);

// Takes every OBJE line that is left in `*list` and writes each medium as a line with the text of
// "Media.Link" and its link, and every WWW line as a line with "Record.Web" and its link. Lines
// that lead to no medium are dropped.
void WriteFurtherMedia(const Page& page, GedcomDatabase* database, RecordList* list);
