/*
 * Makes a new database by claiming the path exclusively and then writing the password table in one
 * transaction; if a step after the claim fails, the file and its journal are removed.
 */
#include "jet/DatabaseFile.h"
#include "jet/Jet.h"
#include "jet/PasswordVerifier.h"
#include "jet/SqliteDb.h"

#include <unistd.h>

namespace jet {

void createDatabase(const std::string& path, const std::string& password)
{
    const std::string file = DatabaseFile::absolute(path);
    // This stays outside the try block, so a file that already existed is not unlinked by the
    // handler.
    close(DatabaseFile::createExclusive(file, path));
    try {
        SqliteDb db(file, SQLITE_OPEN_READWRITE, path);
        db.exec("PRAGMA journal_mode = DELETE");
        db.exec("PRAGMA synchronous = FULL");
        db.exec("BEGIN");
        PasswordVerifier::write(db, "main", password);  // also gives the new file its first page
        db.exec("COMMIT");
    } catch (...) {
        unlink(file.c_str());
        unlink((file + "-journal").c_str());
        throw;
    }
}

}  // namespace jet
