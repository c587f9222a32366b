// The program-wide values of dbsync and the routines beside its form.
#pragma once

#include <QIcon>
#include <QString>
#include <array>
#include <cstdint>

// The product folder: the folder of the executable, set once at window creation.
extern QString AppDir;
// Failed user checks in this program run; the third one ends the program.
extern std::int32_t LoginFailures;

// The folder of a full path: without its last separator, except at the root, which keeps it
// ("/opt/ostiv/dbsync" -> "/opt/ostiv", "/dbsync" -> "/", "//server/share/dbsync" -> "//server/share").
QString ExecutableFolder(const QString& path);

// OSTIV_DB_PASSWORD when it is set (also when empty), else the application's password.
QString DatabasePassword();

// The Jet connection string for a database file; empty for an empty path.
QString BuildConnectionString(const QString& path);

// One table copied by a run: its staging table in data\db and its table in the source and product databases.
struct TablePair {
    const char* staging;
    const char* product;
};
extern const std::array<TablePair, 34> SyncTables;

// The four statements of a pair, in the order they run.
std::array<QString, 4> PairStatements(const TablePair& pair);

// The date text of a backup's file name, with the characters a file name cannot hold replaced by "-".
QString BackupDateText(const QString& shortDate);

// The program's icon MAINICON, with all its sizes.
QIcon MainIcon();
