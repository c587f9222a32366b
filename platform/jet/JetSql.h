// The Jet SQL forms that the programs send, taken apart: "select * from T", "drop table P.T" and
// "select * into P.T from Q.U".
#pragma once

#include <optional>
#include <string>

namespace jet {

// A table, optionally qualified by a database path as written (".mdb" may be left off).
struct TableRef {
    std::optional<std::string> database;
    std::string table;
};

struct JetStatement {
    enum class Kind { Select, DropTable, SelectInto };
    Kind kind = Kind::Select;
    TableRef target;  // the table read, dropped or created
    TableRef source;  // SelectInto: the table copied
};

class JetSql {
public:
    // Keywords in any letter case, any run of blanks between words; a syntax error otherwise.
    static JetStatement parse(const std::string& text);
    // "[P].[T]", "P.T", "[T]" or "T": the last "." outside brackets separates P from T.
    static std::optional<TableRef> parseTable(const std::string& word);
};

}  // namespace jet
