// The one way a name reaches SQLite: in double quotes, with embedded double quotes doubled.
#pragma once

#include <string>

namespace jet {

std::string quoteIdentifier(const std::string& name);

}  // namespace jet
