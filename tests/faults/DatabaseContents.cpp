/*
 * Opens a database read-only, runs the integrity check, then turns each table into one digest and
 * a row count. Rows become typed text, are sorted, and are hashed after the column names, so two
 * files with the same content compare equal whatever their page layout or row order. A failed step
 * puts its reason in the integrity text and ends the reading.
 */
#include "DatabaseContents.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes the hash so far and returns it extended by the text, so calls can be chained. The
// multiplication wraps modulo 2^64, as unsigned arithmetic does.
std::uint64_t fnv1a(std::uint64_t hash, const std::string& text)
{
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// One row as text of typed values; a value's type is part of it, so 1 and '1' differ.
std::string rowText(sqlite3_stmt* statement)
{
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL:
            row += "n";
            break;
        case SQLITE_INTEGER:
            row += "i" + std::to_string(sqlite3_column_int64(statement, i));
            break;
        case SQLITE_FLOAT: {
            char number[40];
            // 17 significant digits tell any two different finite doubles apart, and the longest
            // result, such as f-1.7976931348623157e+308, has 25 characters and fits.
            std::snprintf(number, sizeof number, "f%.17g", sqlite3_column_double(statement, i));
            row += number;
            break;
        }
        default: {
            // Text and blobs byte for byte, with their length so that no separator can be forged.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
            // The text 'ab' becomes t2:ab, while a blob of the same two bytes becomes b2:ab.
            const int size = sqlite3_column_bytes(statement, i);
            row += (sqlite3_column_type(statement, i) == SQLITE_BLOB ? "b" : "t") + std::to_string(size) + ":";
            // SQLite gives a null pointer for a blob of zero length.
            row.append(bytes ? bytes : "", static_cast<std::size_t>(size));
        }
        }
        row += '\x1f';
    }
    return row;
}

// Makes an SQL identifier of the name by doubling inner quotes: a"b becomes "a""b".
std::string quoted(const std::string& name)
{
    std::string text = "\"";
    for (const char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

}  // namespace

DatabaseContents DatabaseContents::read(const std::string& path)
{
    DatabaseContents contents;
    sqlite3* db = nullptr;
    // The null VFS name selects the default one, so faults armed in the fault VFS do not touch
    // this reading.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        contents.integrity = "cannot open: " + std::string(db ? sqlite3_errmsg(db) : "out of memory");
        // A failed open can still leave a handle that must be closed; closing null does nothing.
        sqlite3_close(db);
        return contents;
    }
    auto fail = [&](const std::string& what) {
        // The message belongs to the connection, so it is taken before the close.
        contents.integrity = what + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return contents;
    };

    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK)
        return fail("integrity_check");
    int rc = sqlite3_step(statement);
    // The text lives only until the statement is finalized, so it is copied into the string first.
    contents.integrity = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                                          : std::string("integrity_check: ") + sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (contents.integrity != "ok") {
        sqlite3_close(db);
        return contents;
    }

    std::vector<std::string> tables;
    // The underscore is escaped because LIKE would otherwise take it as any single character.
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                           -1, &statement, nullptr) != SQLITE_OK)
        return fail("schema");
    while (sqlite3_step(statement) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);

    for (const std::string& table : tables) {
        if (sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted(table)).c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return fail(table);
        std::uint64_t digest = 14695981039346656037ull;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            digest = fnv1a(digest, std::string(sqlite3_column_name(statement, i)) + '\x1e');
        std::vector<std::string> rows;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            rows.push_back(rowText(statement));
        sqlite3_finalize(statement);
        // An error part-way through the rows must not pass for a shorter table.
        if (rc != SQLITE_DONE)
            return fail(table);
        // Sorting drops the order but keeps duplicates, and each of them still changes the digest.
        std::sort(rows.begin(), rows.end());
        for (const std::string& row : rows)
            digest = fnv1a(digest, row + '\x1d');
        contents.digests[table] = digest;
        contents.rowCounts[table] = static_cast<long>(rows.size());
    }
    sqlite3_close(db);
    return contents;
}
