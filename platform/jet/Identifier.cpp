#include "jet/Identifier.h"

namespace jet {

std::string quoteIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string quoteQualified(const std::string& schema, const std::string& name)
{
    return quoteIdentifier(schema) + "." + quoteIdentifier(name);
}

}  // namespace jet
