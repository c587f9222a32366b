// The one way a name reaches SQLite: in double quotes, with embedded double quotes doubled, and
// qualified by its schema through the one function that joins the two.
#pragma once

#include <string>

namespace jet {

std::string quoteIdentifier(const std::string& name);
// A name in a schema ("schema"."name"): both parts quoted, joined here and nowhere else.
std::string quoteQualified(const std::string& schema, const std::string& name);

}  // namespace jet
