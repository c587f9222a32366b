/*
 * Opens a database through the SQLite C interface and turns its tables into string lists that
 * tests can compare. One connection lasts as long as the object, so a temporary closes its file at
 * the end of its statement. Reading a table goes through selectAll, whose statement the caller
 * must finalize before the connection closes. Errors from opening, exec and selectAll are added as
 * non-fatal test failures, so the calling code runs on after them.
 */
#include "SqliteFile.h"

#include <gtest/gtest.h>

SqliteFile::SqliteFile(const QString& path)
{
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of becoming a new, empty
    // database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(db_);
}

SqliteFile::~SqliteFile()
{
    sqlite3_close(db_);
}

void SqliteFile::exec(const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << sql.toStdString() << ": " << (error ? error : "?");
    // SQLite allocates the error text, so it must be freed with sqlite3_free, which accepts the
    // null left by a success.
    sqlite3_free(error);
}

bool SqliteFile::hasTable(const QString& table)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &statement, nullptr);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

sqlite3_stmt* SqliteFile::selectAll(const QString& table)
{
    sqlite3_stmt* statement = nullptr;
    // A table name cannot be a bound parameter, so it is put into the text in double quotes.
    const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\"").arg(table).toUtf8();
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(db_);
    return statement;
}

QStringList SqliteFile::columns(const QString& table)
{
    QStringList names;
    sqlite3_stmt* statement = selectAll(table);
    if (!statement)
        return names;
    // The column names are known once the statement is prepared, so this works for an empty table
    // too.
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
        names << QString::fromUtf8(sqlite3_column_name(statement, i));
    sqlite3_finalize(statement);
    return names;
}

QStringList SqliteFile::rows(const QString& table)
{
    QStringList rows;
    sqlite3_stmt* statement = selectAll(table);
    if (!statement)
        return rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // The prefix keeps storage types apart: the integer 1 becomes "i:1" and the text 1
            // becomes "t:1".
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_NULL: values << QStringLiteral("null"); break;
            case SQLITE_INTEGER: values << QStringLiteral("i:%1").arg(sqlite3_column_int64(statement, i)); break;
            // 17 significant digits are enough to tell any two different doubles apart.
            case SQLITE_FLOAT: values << QStringLiteral("f:%1").arg(sqlite3_column_double(statement, i), 0, 'g', 17); break;
            case SQLITE_BLOB: {
                const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                       sqlite3_column_bytes(statement, i));
                values << QStringLiteral("b:") + QString::fromLatin1(bytes.toHex());
                break;
            }
            default:
                values << QStringLiteral("t:") + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            }
        }
        rows << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(statement);
    // A select without ORDER BY promises no order. Sorting removes that difference but keeps
    // duplicate rows.
    rows.sort();
    return rows;
}
