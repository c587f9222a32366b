#include "jet/SqliteDb.h"

#include "jet/Messages.h"
#include "jet/Vfs.h"

namespace jet {

void throwSqlite(sqlite3* db, int rc, const std::string& shownPath)
{
    // Extended codes carry the primary code in their low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR.
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_EMPTY:
        throw Error(Messages::unrecognizedFormat(shownPath));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        throw Error(Messages::cannotOpen(shownPath));
    case SQLITE_IOERR:
    case SQLITE_FULL:
        throw Error(Messages::diskError());
    case SQLITE_READONLY:
        throw Error(Messages::readOnly());
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw Error(Messages::locked());
    default:
        throw Error(std::string("The database engine reported an error: ") +
                    (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }
}

SqliteDb::SqliteDb(const std::string& path, int flags, const std::string& shownPath) : shownPath_(shownPath)
{
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, vfsName());
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throwSqlite(nullptr, rc, shownPath_);
    }
    sqlite3_extended_result_codes(db_, 1);
    // A file may come from anywhere: no schema-borne functions, no writes to the schema by hand.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    // Debian's SQLite zeroes every freed page on disk; the dropped tables of a run would all be written
    // twice. Attached databases take the setting of the main one.
    sqlite3_exec(db_, "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
}

SqliteDb::~SqliteDb()
{
    sqlite3_close_v2(db_);
}

sqlite3_file* SqliteDb::file(const std::string& schema) const
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return nullptr;
    return file;
}

void SqliteDb::exec(const std::string& sql)
{
    // One statement only: whatever text a name or type from a file might carry, nothing runs after it.
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        fail(rc);
    // The tail points just past the first statement, so anything short of the end of the text
    // means more followed. Nothing has been stepped yet, so the refusal leaves the database
    // unchanged.
    if (tail && tail != sql.data() + sql.size()) {
        sqlite3_finalize(stmt);
        throw Error("The database engine refused a statement of its own making.");
    }
    do
        rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(rc);
}

void SqliteDb::backupFrom(const SqliteDb& source, const std::function<void()>& beforeCommit)
{
    sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source.get(), "main");
    if (!backup)
        fail(sqlite3_extended_errcode(db_));
    struct Finish {
        sqlite3_backup* b;
        ~Finish() { sqlite3_backup_finish(b); }  // rolls back where the copy did not complete
    } finish{backup};
    const auto copy = [&](int pages) {
        const int rc = sqlite3_backup_step(backup, pages);
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            throwSqlite(db_, rc, shownPath_);
        return rc;
    };
    // The source's read lock is taken anew at each step; the page count and the write transaction here
    // hold from the first step to the last.
    if (beforeCommit) {
        SqliteStatement pages(source, "PRAGMA main.page_count");
        const int count = pages.step() ? sqlite3_column_int(pages.get(), 0) : 0;
        if (count > 1 && copy(count - 1) == SQLITE_DONE)
            throw Error("The database engine reported an error: the copy ended early.");
        beforeCommit();
    }
    if (copy(-1) != SQLITE_DONE)
        throw Error("The database engine reported an error: the copy did not end.");
    const int finished = sqlite3_backup_finish(backup);
    finish.b = nullptr;
    if (finished != SQLITE_OK)
        fail(finished);
}

void SqliteDb::fail(int rc) const
{
    throwSqlite(db_, rc, shownPath_);
}

SqliteStatement::SqliteStatement(const SqliteDb& db, const std::string& sql) : db_(db)
{
    int rc = sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        db_.fail(rc);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

void SqliteStatement::bind(int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before
    // step().
    int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        db_.fail(rc);
}

void SqliteStatement::bindBlob(int index, const void* data, int size)
{
    int rc = sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        db_.fail(rc);
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        db_.fail(rc);
}

bool SqliteStatement::step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset before throwing, so that the failed statement does not stay active while the exception
    // travels.
    sqlite3_reset(stmt_);
    db_.fail(rc);
}

void SqliteStatement::reset()
{
    sqlite3_reset(stmt_);
}

std::string SqliteStatement::text(int column) const
{
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    if (!p)
        return {};
    // The size is asked for after the text, because fetching the text may convert the value. Using
    // it keeps embedded zero bytes.
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Value SqliteStatement::value(int column) const
{
    // The choice follows the type of the value in this row, not the column's declared type, so one
    // column can give different kinds.
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB: {
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
        int n = sqlite3_column_bytes(stmt_, column);
        // A zero-length blob arrives as a null pointer and size 0, giving an empty Blob rather
        // than Null.
        return Blob(p, p + n);
    }
    default:
        return Null{};
    }
}

}  // namespace jet
