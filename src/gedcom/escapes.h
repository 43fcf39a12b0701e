// The "@@" escapes of GEDCOM values, read as the file's version writes them, so that pages show
// the "@" the file means. The files themselves are never changed: the tools copy their bytes.
//
// GEDCOM 7 escapes only a value that begins with "@" (written "@@"); nothing else in a value is
// an escape. GEDCOM 5.5.x writes every "@" of a text value as "@@". A pointer ("@I1@") holds no
// "@@" in either version, and a 7.x value that begins with a single "@" is a pointer: both pass
// unchanged.
#pragma once

#include <string>

#include "gedcom/record_tree.h"

// Decodes the value of one line text (the tag, then the value after the first run of blanks):
// with `gedcom7` a value that begins with "@@" loses its first "@"; otherwise every "@@" of the
// value becomes "@". The tag is never changed; a text without value is left as it is.
void DecodeValueEscapes(std::string* text, bool gedcom7);

// The same for the value that begins at `valueFrom` of `text`, such as a value already taken from
// its line (a NAME value, from 0).
void DecodeEscapesOfValue(std::string* text, std::size_t valueFrom, bool gedcom7);

// DecodeValueEscapes on every node of `list`, its descendants and the nodes after it, without
// recursion.
void DecodeTreeEscapes(RecordNode* list, bool gedcom7);
