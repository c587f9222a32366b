#include "jet/DatabaseFile.h"
#include "jet/Jet.h"
#include "jet/Messages.h"
#include "jet/PasswordVerifier.h"
#include "jet/SqliteDb.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace jet {

void createDatabase(const std::string& path, const std::string& password)
{
    const std::string file = DatabaseFile::absolute(path);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            throw Error(Messages::databaseExists());
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            throw Error(Messages::invalidPath(path));
        throw Error(Messages::cannotOpen(path));
    }
    close(fd);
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
