// The index of names that opens the generated page: a page of thousands of people is of no use
// to a visitor who cannot find one. Every person's name stands under its surname, the surnames in
// the order of the surname index (letter case folded, letters before other signs, the people
// without surname last), each name a link to the person's section further down the page.
#pragma once

#include "gedcom/database.h"
#include "render/page.h"

// Writes "<h2>", the text of "Surname.Index", "</h2>", then one paragraph of lines, each: the
// surname in bold (the text of "Surname.NoSurname" for the people without one), ": ", and its
// people as links "<a href=#ID>given names</a>" (the whole name when it has no given names, the
// text of "Person.NoName" for a person without NAME line) separated by ", ", the people of one
// surname ordered by their folded given names and then as the file has them; each line ends with
// "<br>". People whose names the page's privacy rule hides are left out; the names of other
// private people stand without a link, as everywhere else. Nothing is written for a
// database without individuals. Walks the whole file (the read position is left at its end); the
// memory for the names is given back before the return.
void WriteNameList(const Page& page, GedcomDatabase& db);
