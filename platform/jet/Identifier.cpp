/*
 * Wraps a name in double quotes for use in SQL text and doubles those inside, so a"b becomes
 * "a""b".
 */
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

}  // namespace jet
