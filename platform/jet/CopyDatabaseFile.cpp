#include "jet/DatabaseFile.h"
#include "jet/FileId.h"
#include "jet/Jet.h"
#include "jet/Messages.h"
#include "jet/SqliteDb.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace jet {

namespace {

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw Error(Messages::diskError());
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The file of `source` byte for byte, read through SQLite's own descriptor while its read transaction
// keeps every writer out of the file, into the empty file `fresh`.
void copyBytes(SqliteDb& source, const std::string& fresh)
{
    sqlite3_file* file = source.file();
    sqlite3_int64 size = 0;
    if (!file || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw Error(Messages::cannotOpen(source.shownPath()));
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw Error(Messages::cannotOpen(fresh));
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closing{fd};
    std::vector<char> block(1 << 20);
    for (sqlite3_int64 at = 0; at < size;) {
        const int length = static_cast<int>(std::min<sqlite3_int64>(static_cast<sqlite3_int64>(block.size()), size - at));
        if (file->pMethods->xRead(file, block.data(), length, at) != SQLITE_OK)
            throw Error(Messages::diskError());
        writeAll(fd, block.data(), static_cast<std::size_t>(length));
        at += length;
    }
}

// A WAL database's committed state is partly in its log; the backup reads it whole.
bool inWalMode(SqliteDb& db)
{
    SqliteStatement mode(db, "PRAGMA main.journal_mode");
    return mode.step() && mode.text(0) == "wal";
}

}  // namespace

DatabaseCopy replaceDatabase(const std::string& from, const std::string& to)
{
    try {
        if (HeldDatabase* hold = HeldDatabase::find(to)) {
            hold->replaceWith(from);
            return DatabaseCopy::Done;
        }
        const std::optional<FileId> fromId = FileId::of(from), toId = FileId::of(to);
        if (!fromId || !toId)
            return DatabaseCopy::NotDatabase;
        if (*toId == *fromId)
            return DatabaseCopy::Done;  // the file is its own copy already
        SqliteDb target(to, SQLITE_OPEN_READWRITE, to);
        if (!DatabaseFile::hasHeader(target))
            return DatabaseCopy::NotDatabase;
        // Read-write where allowed, so that a transaction that a killed writer left is rolled back
        // before the snapshot is read, as any reader of the database would.
        SqliteDb source(from, SQLITE_OPEN_READWRITE, from);
        if (!DatabaseFile::hasHeader(source))
            return DatabaseCopy::NotDatabase;
        target.exec("PRAGMA synchronous = FULL");
        target.backupFrom(source);
        return DatabaseCopy::Done;
    } catch (const Error&) {
        return DatabaseCopy::Failed;
    }
}

DatabaseCopy snapshotDatabase(const std::string& from, const std::string& fresh)
{
    try {
        if (!FileId::of(from))
            return DatabaseCopy::Failed;
        SqliteDb source(from, SQLITE_OPEN_READWRITE, from);
        if (!DatabaseFile::hasHeader(source))
            return DatabaseCopy::NotDatabase;
        if (inWalMode(source)) {
            SqliteDb copy(fresh, SQLITE_OPEN_READWRITE, fresh);
            // Nobody sees the new file before the caller has flushed it and put it in place.
            copy.exec("PRAGMA journal_mode = OFF");
            copy.exec("PRAGMA synchronous = OFF");
            copy.backupFrom(source);
            return DatabaseCopy::Done;
        }
        // A read transaction: a journal that a killed writer left is rolled back first, and no writer
        // changes the file until it ends.
        source.exec("BEGIN");
        {
            SqliteStatement read(source, "SELECT count(*) FROM sqlite_schema");
            read.step();
        }
        copyBytes(source, fresh);
        source.exec("COMMIT");
        return DatabaseCopy::Done;
    } catch (const Error&) {
        return DatabaseCopy::Failed;
    }
}

}  // namespace jet
