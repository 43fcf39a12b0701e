/*
 * Settles the source of a page template by a file check at the moment of copying, so for the
 * database "tree" an existing "data/tree.header" is used before the plain "header".
 */
#include "generator/static_templates.h"

#include "foundation/file_ops.h"

std::string StaticTemplateFile(std::string_view templateName, std::string_view databaseName) {
  std::string perDatabase(kStaticTemplateDirectory);
  perDatabase += databaseName;
  perDatabase += '.';
  perDatabase += templateName;
  if (FileExists(perDatabase)) return perDatabase;
  return std::string(templateName);
}

void WriteStaticTemplate(const TemplateOutput& output, std::string_view templateName,
                         std::string_view databaseName) {
  CopyTemplateFile(output, StaticTemplateFile(templateName, databaseName));
}
