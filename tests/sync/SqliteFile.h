// A database file read and changed directly through SQLite, behind the programs' backs: to set up a
// case (a table dropped, users changed) and to read back what a run left.
#pragma once

#include <QString>
#include <QStringList>
#include <sqlite3.h>

class SqliteFile {
public:
    explicit SqliteFile(const QString& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const QString& sql);  // fails the test on an error
    bool hasTable(const QString& table);
    QStringList columns(const QString& table);
    // Every row as one text of typed values, sorted, so two tables with the same rows compare equal.
    QStringList rows(const QString& table);

private:
    sqlite3_stmt* selectAll(const QString& table);  // null after a failure
    sqlite3* db_ = nullptr;
};
