// Checks that a response holds only the markup and header lines the programs write themselves.
//
// A page is read as a browser would tokenize it (start and end tags, attributes with quoted and
// unquoted values, comments and other "<!" or "<?" constructs), and every element and attribute
// must be on a fixed allow-list: the elements and attributes of the design's pages. No attribute
// name may begin with "on", and a URL attribute (href, src, action) may name no scheme but http
// and https, also when the scheme is hidden behind character references or blanks. The header
// lines of a CGI response must each match one of their fixed shapes. Used by the fuzz targets of
// the whole request and of the generator, and by the table of hostile databases in CTest: text
// from a file or a request that became markup shows up here as an unknown element or attribute.
#pragma once

#include <string>
#include <string_view>

// The first problem found in `html` (a page, or any part of one), described for a test failure;
// empty when every tag is on the allow-list. Site templates are outside this check: run it on
// pages made without templates.
[[nodiscard]] std::string FindMarkupProblem(std::string_view html);

// The first problem found in the header lines of a CGI response (`headers`: the text before the
// empty line, lines ending in CR LF); empty when each line has one of the shapes the program
// writes: "Status: NNN Reason", "Last-Modified: <HTTP date>", "Cache-Control: max-age=3600,
// must-revalidate" or "Cache-Control: no-store", "Retry-After: 10", "Content-type: text/html;
// charset=<plain token>".
[[nodiscard]] std::string FindHeaderProblem(std::string_view headers);

// Splits a CGI response at its empty line and checks both parts; empty when both are sound or
// a description of the first problem (also when there is no empty line).
[[nodiscard]] std::string FindResponseProblem(std::string_view response);
