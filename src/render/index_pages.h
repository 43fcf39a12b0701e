// The index pages: every person of the requested database, or of it and of every database that
// its records point into, names only (one line with a link each) or complete (everyone's full
// section), each list ending with the number of people in it.
#pragma once

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "gedcom/request_context.h"
#include "render/page.h"
#include "render/pointers.h"

// The page of one database: in names-only mode a button for the complete page (view "E+") and the
// search form (view_form.h), the heading of "Person.AllPeople", then WriteAllPeople without a
// database list.
void WriteEveryone(const Page& page, RequestContext& context, bool complete);

// The page of all databases: in names-only mode the search form (of the context's database), the
// heading of "Person.AllDatabases", then, for the context's database and every database reached
// from it through pointers (each once, in the order they are reached), a "<h3>" heading with the
// database's name and WriteAllPeople. Databases after the first are preceded by "<br><hr><hr>".
void WriteReallyEveryone(const Page& page, RequestContext& context, bool complete);

// Every individual of `database` in file order, then "<p>", the text of "Person.Total" for their
// number, "</p>". Names only: a person link with life span and "<br>" per person; complete: the
// person section and "<br><hr>". With `databases`, the databases that the people's families and
// family members lie in are registered there. The database's read position is left at the end
// of the walk.
void WriteAllPeople(const Page& page, GedcomDatabase* database, bool complete,
                    DatabaseList* databases);

// Registers in `databases` the databases reached from the person's first FAMC (the family, its
// HUSB and WIFE) and every FAMS (the family, its HUSB, WIFE and every CHIL), each pointer resolved
// from the database of the record that holds it. Takes the FAMC and FAMS lines out of `person`;
// moves the database's read position. Pointers into databases that cannot be opened register
// nothing.
void CollectPersonDatabases(GedcomDatabase* database, RecordList* person, DatabaseList* databases);
