#include "DyingWriter.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

int DyingWriter::run(const std::string& database)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    // A small page cache spills early; the new table's many pages make it spill.
    const char* work =
        "PRAGMA cache_size = 10; BEGIN; DELETE FROM cgdz;"
        "CREATE TABLE filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
        " INSERT INTO filler SELECT randomblob(200) FROM n;";
    if (sqlite3_exec(db, work, nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    std::puts("ready");
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 4;
}
