#include "jet/DatabaseFile.h"
#include "jet/HeldDatabaseState.h"
#include "jet/Jet.h"
#include "jet/LockFile.h"
#include "jet/Messages.h"
#include "jet/PasswordVerifier.h"
#include "jet/SqliteDb.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

ConnectionString parseJet(const std::string& text)
{
    ConnectionString cs = ConnectionString::parse(text);
    if (strcasecmp(cs.provider().c_str(), kProvider) != 0)
        throw Error(Messages::providerNotFound());
    return cs;
}

// The destination file that the compaction made itself, removed again unless it was finished.
class NewFile {
public:
    explicit NewFile(const std::string& path, const std::string& shown) : path_(path)
    {
        fd_ = DatabaseFile::createExclusive(path, shown);
        struct stat st {};
        fstat(fd_, &st);
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    ~NewFile()
    {
        if (!kept_) {
            if (stillOurs())
                unlink(path_.c_str());
            unlink((path_ + "-journal").c_str());
        }
        close(fd_);
    }
    // The path still names the file made here, not something put in its place.
    bool stillOurs() const
    {
        struct stat st {};
        return lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_;
    }
    FileId keep()
    {
        if (!stillOurs())
            throw Error(Messages::cannotOpen(path_));
        kept_ = true;
        return FileId{dev_, ino_};
    }

private:
    std::string path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool kept_ = false;
};

}  // namespace

std::unique_ptr<HeldDatabase> compactDatabase(const std::string& sourceConnectionString,
                                              const std::string& destinationConnectionString)
{
    const ConnectionString source = parseJet(sourceConnectionString);
    const ConnectionString destination = parseJet(destinationConnectionString);
    const std::string sourceShown = source.dataSource();
    const std::string destinationShown = destination.dataSource();

    auto held = std::make_unique<HeldDatabase::State>();
    const std::string sourcePath = DatabaseFile::locate(DatabaseFile::absolute(sourceShown), sourceShown);
    held->lock = std::make_unique<LockFile>(sourcePath, LockFile::Mode::Exclusive, sourceShown);
    // Opened for writing where the system allows it, so that a transaction that a killed program left
    // behind is rolled back before the copy is read.
    held->db = std::make_unique<SqliteDb>(sourcePath, SQLITE_OPEN_READWRITE, sourceShown);
    SqliteDb& from = *held->db;
    const bool readOnly = sqlite3_db_readonly(from.get(), "main") == 1;
    // SQLite's own exclusive lock, taken before anything is read and kept between statements until the
    // hold ends: another connection that reads or writes now fails busy instead of being lost. One that
    // is in a transaction already makes this fail.
    from.exec("PRAGMA main.locking_mode = EXCLUSIVE");
    if (!readOnly) {
        from.exec("BEGIN EXCLUSIVE");
        from.exec("COMMIT");
    }
    const PasswordVerifier::Result verifier = DatabaseFile::ready(from, "main", source.password(), readOnly, sourceShown);
    const std::optional<FileId> sourceId = FileId::of(sourcePath);
    if (!sourceId)
        throw Error(Messages::cannotOpen(sourceShown));
    held->database = *sourceId;

    const std::string destinationPath = DatabaseFile::absolute(destinationShown);
    NewFile made(destinationPath, destinationShown);
    {
        // The copy is written unsynced (VACUUM INTO syncs as the source is set to): it replaces nothing
        // itself, and the copy back, which reads it, syncs the database and its journal.
        from.exec("PRAGMA main.synchronous = OFF");
        SqliteStatement vacuum(from, "VACUUM main INTO ?1");
        vacuum.bind(1, destinationPath);
        int rc = sqlite3_step(vacuum.get());
        if (rc != SQLITE_DONE)
            throwSqlite(from.get(), rc, destinationShown);
    }
    if (!made.stillOurs())
        throw Error(Messages::cannotOpen(destinationShown));
    // The copy carries the source's verifier; it serves where the destination's password is the one
    // that has just passed it, or where both have none.
    const bool verifierServes = verifier == PasswordVerifier::Result::Match
                                    ? destination.password() == source.password()
                                    : destination.password().empty();
    if (!verifierServes) {
        SqliteDb to(destinationPath, SQLITE_OPEN_READWRITE, destinationShown);
        to.exec("PRAGMA journal_mode = DELETE");
        to.exec("PRAGMA synchronous = OFF");
        to.exec("BEGIN");
        PasswordVerifier::write(to, "main", destination.password());
        to.exec("COMMIT");
    }
    held->compacted = made.keep();
    return std::make_unique<HeldDatabase>(std::move(held));
}

}  // namespace jet
