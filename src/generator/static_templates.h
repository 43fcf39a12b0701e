// The generator's page templates: which "head", "header" or "footer" file goes into and around
// the generated page.
//
// The generator knows no language-specific templates: it takes data/<database>.<template> when
// that file exists, else <template> in the working directory. The copy itself (escapes, includes)
// is the template expansion both web programs share.
#pragma once

#include <string>
#include <string_view>

#include "web/page_template.h"

// The directory of per-database templates, relative to the working directory.
inline constexpr std::string_view kStaticTemplateDirectory = "data/";

// The file the template `templateName` ("head", "header" or "footer") of the database is copied from:
// kStaticTemplateDirectory + databaseName + "." + templateName when it exists, else templateName.
[[nodiscard]] std::string StaticTemplateFile(std::string_view templateName,
                                             std::string_view databaseName);

// Copies that file into the page with CopyTemplateFile; a missing file writes nothing.
void WriteStaticTemplate(const TemplateOutput& output, std::string_view templateName,
                         std::string_view databaseName);
