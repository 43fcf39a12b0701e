// The site owner's privacy settings file, read once per run by both web programs: plain text in
// the style of the language files (one "key value" a line, "#" comments, empty lines skipped).
//
//   Privacy.Living on|off        people presumed living are private (off when there is no file)
//   Privacy.Years N              after how many years a dated event makes a person presumed dead
//   Privacy.Names shown|hidden   a private person's name, or the text of "Person.PrivateName"
//
// The file of one database (data/<name>.privacy) wins over the site's file (privacy in the
// working directory). docs/privacy.md describes the file for site owners.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/output_sink.h"
#include "render/privacy_rule.h"

// The site's file, in the working directory.
inline constexpr std::string_view kSitePrivacyFile = "privacy";

// The file of one database: `dataDirectory` (ending with "/", or empty), the database's name and
// ".privacy".
[[nodiscard]] std::string DatabasePrivacyFile(std::string_view dataDirectory,
                                              std::string_view databaseName);

// Reads the settings from `databaseFile` when it exists, else from `siteFile`. Nothing when
// neither exists: the run has no rule. `currentYear` goes into the rule. A file that exists but
// cannot be read, or holds a line that is not one of the settings with a valid value, still
// gives a rule, the safe one: the living rule is on (and a bad Privacy.Names value hides names);
// `*problem` then receives one line that names the file, the line number and the fault, for the
// program to print on standard error. Otherwise `*problem` is empty.
[[nodiscard]] std::optional<PrivacyRule> ReadPrivacySettings(std::string_view databaseFile,
                                                             std::string_view siteFile,
                                                             int currentYear, std::string* problem);

// What a program does at start: ReadPrivacySettings for the database `databaseName` (its file in
// `dataDirectory`) and the site's file, writing the problem line, if any, to `errors` behind
// `program` and ": ".
[[nodiscard]] std::optional<PrivacyRule> ReadRunPrivacySettings(std::string_view program,
                                                                std::string_view dataDirectory,
                                                                std::string_view databaseName,
                                                                int currentYear,
                                                                OutputSink& errors);
