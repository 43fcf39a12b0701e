// The view button: a form of one button that asks the CGI program for another view of the same
// database (and person), carrying the request's chart width along; the search form, which asks
// for the people whose names match the words typed into it; and the start of a link to a view of
// a whole database.
#pragma once

#include <span>
#include <string_view>

#include "gedcom/database.h"
#include "render/page.h"

// Button texts are looked up into texts of this size.
inline constexpr std::size_t kButtonTextCapacity = 256;

// Writes, each line ended with CR LF:
//   <form method="get" action="tolvar.cmd">
//   <input type=hidden name="D" value="database">
//   <input type=hidden name="P" value="personId">     unless `view` starts with "E" or "G"
//   <input type=hidden name="V" value="view">
//   <input type=hidden name="w" value="width">        only for a width above 0
//   <input type="submit" value="label"></form>
// `view` is the value of the key V ("A", "D", "E" or "G", optionally followed by "+"); `label`
// is the button's plain text. Every value is written as a quoted attribute value ("&", "<", ">"
// and the double quote as character references).
void WriteViewForm(const Page& page, const GedcomDatabase& database, std::string_view personId,
                   std::string_view view, std::string_view label);

// Writes, each line ended with CR LF:
//   <form method="get" action="tolvar.cmd">
//   <input type=hidden name="D" value="database">
//   <input type=hidden name="V" value="F">
//   <input type=hidden name="w" value="width">        only for a width above 0
//   <input type="text" name="N" value="words">
//   <input type="submit" value="label"></form>
// with the text of "Search.Button" as the label (plain text). `words` are those of the request
// (empty for none), written as a quoted attribute value like every value of the form.
void WriteSearchForm(const Page& page, const GedcomDatabase& database, std::string_view words);

// One button of a row of view buttons: the view it asks for and the language key of its text.
struct ViewButton {
  std::string_view view;
  std::string_view key;
};

// Writes the table of one row of view buttons (WriteViewForm for each, with `personId`), as the
// person page and the pages of records begin.
void WriteViewButtons(const Page& page, const GedcomDatabase& database, std::string_view personId,
                      std::span<const ViewButton> buttons);

// Writes the start of a link to the view `view` of `database`, up to the end of its query:
//   <a href="tolvar.cmd?D=database&w=width&V=view
// (the database name percent-encoded, "&w=width" only for a width above 0). The caller adds
// further keys, the closing quote, ">", the link text and "</a>".
void WriteViewLinkStart(const Page& page, const GedcomDatabase& database, std::string_view view);
