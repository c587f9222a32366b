// OLE DB connection strings as the programs write them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jet {

// One parsed OLE DB connection string. Keywords are compared case-insensitively.
class ConnectionString {
public:
    // Throws Error for text that is not a valid OLE DB connection string.
    static ConnectionString parse(const std::string& text);

    // The value of a keyword (case-insensitive), if present.
    std::optional<std::string> get(const std::string& keyword) const;

    std::string provider() const;            // "" when absent
    std::string dataSource() const;          // "" when absent
    std::string password() const;            // "Jet OLEDB:Database Password", "" when absent
    bool persistSecurityInfo() const;        // false when absent

    // The text again, without the password when `withPassword` is false.
    std::string toString(bool withPassword = true) const;

    // A value as it must stand after "keyword=": unchanged unless it holds ";" or a quote, or begins
    // or ends with a blank; then quoted by the OLE DB rules.
    static std::string quoteValue(const std::string& value);

    std::vector<std::pair<std::string, std::string>> pairs;  // keyword as written, value unquoted
};

}  // namespace jet
