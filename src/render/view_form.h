// The view button: a form of one button that asks the CGI program for another view of the same
// database (and person), carrying the request's chart width along.
#pragma once

#include <string_view>

#include "gedcom/database.h"
#include "render/page.h"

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
