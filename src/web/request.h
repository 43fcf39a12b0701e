// The CGI request: QUERY_STRING decoded into the page that is asked for.
//
// The query language has four one-letter keys, D (database), P (person), V (view letter, "+" for
// complete) and w (chart width), separated by "&" or ";". Decoding never fails: malformed text
// only leaves fields at their defaults or partly filled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/bounded_text.h"

// The kind of page a request asks for; the letter after V that selects it is noted.
enum class ViewKind : std::uint8_t {
  Person = 0,          // none, or a letter not listed
  Ancestors = 1,       // "A"
  Descendants = 2,     // "D"
  Everyone = 3,        // "E"
  ReallyEveryone = 4,  // "G"
  Surnames = 5,        // "S": the surname index, or with N the page of one surname
  Find = 6,            // "F": the people whose names match the words of N
};

struct PageRequest {
  std::string databaseName;  // D: a plain file name in the data directory; empty when unsafe
  std::string personId;      // P: at most kIdentifierCapacity characters
  ViewKind view = ViewKind::Person;
  bool complete = false;    // "+" after the view letter
  std::uint32_t width = 0;  // w: 0 asks for the default chart width
  std::string rawQuery;     // the query as received, at most kQueryCapacity characters
  // N and L of the surname pages. Their values are taken from the raw query, each decoded on
  // its own, so that a surname may hold "&", ";" or "=" (percent-encoded in the link).
  std::string surname;        // N: the surname whose page is asked for; the words of a search
  bool surnameGiven = false;  // N was there (an empty N asks for the people without surname)
  std::string initial;        // L: the initial whose group the surname index shows
};

// Replaces each "%" followed by two ASCII letters or digits by the character they encode (digit
// values 0-9, then A-Z = 10-35 in either case; first * 16 + second, and a code above 255 gives
// a blank). A "%" without two such characters behind it stays. Decoded characters are never
// decoded again; "+" stays "+". A decoded NUL stays in the text (the scan of a query stops there).
void DecodePercentEscapes(std::string& text);

// The request of `query`: cut to kQueryCapacity characters, kept as rawQuery; the pieces between
// "&" and ";" that begin with N or L (either case) are taken out and decoded each on its own
// (surname and initial; when the cut ends such a piece inside a percent escape, the part of the
// escape before the cut is dropped); in the rest percent escapes are decoded, then the keys are
// read in order (a later key replaces an earlier value). A query of kQueryCapacity characters
// counts as cut.
[[nodiscard]] PageRequest DecodeQuery(std::string_view query);

// DecodeQuery of the variable QUERY_STRING (the empty query when it is not set).
[[nodiscard]] PageRequest DecodeRequest();
