#include "jet/DatabaseFile.h"

#include "jet/Identifier.h"
#include "jet/Jet.h"
#include "jet/Messages.h"
#include "jet/PasswordVerifier.h"
#include "jet/SqliteDb.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

// SQLite stores its header numbers with the highest byte first: the bytes 00 00 10 00 give 4096.
// Widening before the shift keeps a high first byte out of a sign bit.
std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The file looks like a whole database of this engine, read through SQLite's own file under its shared lock.
void checkFormat(SqliteDb& db, const std::string& schema, const std::string& shown)
{
    const std::string sql = "SELECT count(*) FROM " + quoteQualified(schema, "sqlite_schema");
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);  // the read lock holds until the statement is finalised
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    if (rc != SQLITE_ROW)
        throwSqlite(db.get(), rc, shown);

    sqlite3_file* file = db.file(schema);
    sqlite3_int64 size = 0;
    unsigned char header[100];
    if (!file || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw Error(Messages::cannotOpen(shown));
    if (size < static_cast<sqlite3_int64>(sizeof header) ||
        file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK)
        throw Error(Messages::unrecognizedFormat(shown));  // an empty file is no database here
    std::uint32_t pageSize = (std::uint32_t{header[16]} << 8) | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    // Where the header's page count is valid, a shorter file has lost pages.
    std::uint32_t pageCount = bigEndian32(header + 28);
    if (bigEndian32(header + 24) == bigEndian32(header + 92) && pageCount != 0 &&
        static_cast<std::uint64_t>(pageCount) * pageSize > static_cast<std::uint64_t>(size))
        throw Error(Messages::unrecognizedFormat(shown));
}

}  // namespace

std::string DatabaseFile::absolute(const std::string& path)
{
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::filesystem::path fp(p);
    if (fp.is_relative()) {
        std::error_code ec;
        fp = std::filesystem::current_path(ec) / fp;
    }
    // Dots are resolved in the text alone, so the file need not exist: with the working directory
    // /data, "sub\..\x.mdb" becomes "/data/x.mdb".
    return fp.lexically_normal().string();
}

int DatabaseFile::createExclusive(const std::string& absolutePath, const std::string& shown)
{
    // O_CREAT with O_EXCL makes the test for an existing file and the creation one step, so two
    // processes cannot both claim the path.
    int fd = open(absolutePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
        return fd;
    if (errno == EEXIST)
        throw Error(Messages::databaseExists());
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        throw Error(Messages::invalidPath(shown));
    throw Error(Messages::cannotOpen(shown));
}

std::string DatabaseFile::locate(const std::string& absolutePath, const std::string& shown)
{
    struct stat st {};
    if (stat(absolutePath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP)
            throw Error(Messages::fileNotFound(shown));
        throw Error(Messages::cannotOpen(shown));
    }
    // A FIFO, socket or device would block SQLite's first read, or serve no database at all.
    if (!S_ISREG(st.st_mode))
        throw Error(Messages::cannotOpen(shown));
    char resolved[PATH_MAX];
    if (!realpath(absolutePath.c_str(), resolved))
        throw Error(Messages::cannotOpen(shown));
    return resolved;
}

bool DatabaseFile::hasHeader(SqliteDb& db)
{
    static constexpr char kMagic[] = "SQLite format 3";  // with its terminator, 16 bytes
    sqlite3_file* file = db.file();
    char header[sizeof kMagic] = {};
    return file && file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK &&
           std::memcmp(header, kMagic, sizeof kMagic) == 0;
}

void DatabaseFile::checkWhole(SqliteDb& db, const std::string& shown)
{
    SqliteStatement check(db, "PRAGMA main.quick_check");
    while (check.step())
        if (check.text(0) != "ok")
            throw Error(Messages::unrecognizedFormat(shown));
}

PasswordVerifier::Result DatabaseFile::ready(SqliteDb& db, const std::string& schema, const std::string& password, bool readOnly,
                         const std::string& shown)
{
    const std::string s = quoteIdentifier(schema);
    auto run = [&](const std::string& sql) {
        int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throwSqlite(db.get(), rc, shown);
    };
    // SQLite falls back to reading where the system refuses writing.
    if (!readOnly && sqlite3_db_readonly(db.get(), schema.c_str()) == 1)
        throw Error(Messages::cannotOpen(shown));
    checkFormat(db, schema, shown);
    if (!readOnly) {
        run("PRAGMA " + s + ".journal_mode = DELETE");
        if (sqlite3_get_autocommit(db.get())) {
            run("PRAGMA " + s + ".synchronous = FULL");
        } else {
            // Inside a transaction the level cannot change; a newly attached file has the built-in one.
            SqliteStatement level(db, "PRAGMA " + s + ".synchronous");
            // Level 2 is FULL in SQLite; a lower level is refused, because it cannot be raised
            // until the transaction ends.
            if (!level.step() || sqlite3_column_int(level.get(), 0) < 2)
                throw Error(Messages::cannotOpen(shown));
        }
    }
    PasswordVerifier::Result result;
    // An Error raised while reading the verifier is reported as a bad format. A wrong password is
    // a returned result, not an exception, so it keeps its own message below.
    try {
        result = PasswordVerifier::check(db, schema, password);
    } catch (const Error&) {
        throw Error(Messages::unrecognizedFormat(shown));
    }
    switch (result) {
    case PasswordVerifier::Result::NoPassword:
    case PasswordVerifier::Result::Match:
        return result;
    case PasswordVerifier::Result::Mismatch:
        throw Error(Messages::invalidPassword());
    // Leaves the switch for the format error after it, the same one that a failed read of the
    // verifier gives.
    case PasswordVerifier::Result::Malformed:
        break;
    }
    throw Error(Messages::unrecognizedFormat(shown));
}

}  // namespace jet
