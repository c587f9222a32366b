// Finding and checking one database file before SQLite opens it, and readying it once opened.
#pragma once

#include "jet/PasswordVerifier.h"

#include <string>

namespace jet {

class SqliteDb;

class DatabaseFile {
public:
    // An absolute path with "/" separators: "\" counts as a separator, a relative path resolves
    // against the working directory.
    static std::string absolute(const std::string& path);

    // Creates a new, empty file at `absolutePath` and returns its descriptor; fails when anything is
    // there (a link included, never followed) with the engine's errors naming `shown`.
    static int createExclusive(const std::string& absolutePath, const std::string& shown);

    // The canonical path of an existing file; "Could not find file" naming `shown` otherwise.
    static std::string locate(const std::string& absolutePath, const std::string& shown);

    // The file of `db`'s main database begins with SQLite's header.
    static bool hasHeader(SqliteDb& db);

    // Proves the main database of `db` whole: the structure of every page, record and constraint
    // (SQLite's quick_check). "Unrecognized database format" naming `shown` otherwise.
    static void checkWhole(SqliteDb& db, const std::string& shown);

    // Checks that `schema` is a whole, writable (unless `readOnly`) database of this engine, sets its
    // journal and sync modes and checks the password; errors name `shown`. Tells whether the
    // database has a password.
    static PasswordVerifier::Result ready(SqliteDb& db, const std::string& schema, const std::string& password,
                                          bool readOnly, const std::string& shown);
};

}  // namespace jet
