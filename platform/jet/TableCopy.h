// "select * into": a new table made like another (columns with their declared types, NOT NULL,
// defaults, collations, primary key, indexes) and filled with its rows inside SQLite.
#pragma once

#include <string>

namespace jet {

class SqliteDb;

class TableCopy {
public:
    // The caller makes it atomic (a savepoint) and has checked that the source exists and the
    // target does not.
    static void copy(SqliteDb& db, const std::string& sourceSchema, const std::string& sourceTable,
                     const std::string& targetSchema, const std::string& targetTable);
};

}  // namespace jet
