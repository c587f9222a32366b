// An open SQLite handle and its prepared statements, with SQLite's failures turned into the engine's.
#pragma once

#include "jet/Jet.h"

#include <sqlite3.h>

#include <functional>
#include <string>

namespace jet {

class SqliteDb {
public:
    // Opens `path` (absolute) through the engine's VFS; `flags` as for sqlite3_open_v2.
    // `shownPath` is the path that error messages name.
    SqliteDb(const std::string& path, int flags, const std::string& shownPath);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* get() const { return db_; }
    // The file SQLite has open for `schema`, with its methods; null where there is none. Read through it,
    // never through a descriptor of one's own: closing that would drop the process's SQLite locks.
    sqlite3_file* file(const std::string& schema = "main") const;
    const std::string& shownPath() const { return shownPath_; }

    // Runs one statement, stepping through any rows it gives.
    void exec(const std::string& sql);

    // Replaces the whole main database with a snapshot of `source`'s, one committed state of it read
    // under its shared lock, written here in one transaction (SQLite's online backup). `beforeCommit`
    // runs when all but the last page are written; where it throws, the transaction is rolled back.
    void backupFrom(const SqliteDb& source, const std::function<void()>& beforeCommit = {});

    // Throws the engine's error for a failed SQLite call.
    [[noreturn]] void fail(int rc) const;

private:
    sqlite3* db_ = nullptr;
    std::string shownPath_;
};

// A prepared statement; reset or finalised with the object.
class SqliteStatement {
public:
    SqliteStatement(const SqliteDb& db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, const std::string& text);
    void bindBlob(int index, const void* data, int size);
    void bind(int index, std::int64_t value);
    // True while a row stands; false when done.
    bool step();
    void reset();

    sqlite3_stmt* get() const { return stmt_; }
    std::string text(int column) const;
    Value value(int column) const;

private:
    const SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The engine's error for a SQLite result code (and the handle's message where it adds to it).
[[noreturn]] void throwSqlite(sqlite3* db, int rc, const std::string& shownPath);

}  // namespace jet
