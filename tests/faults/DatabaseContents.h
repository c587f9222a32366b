// What a database file holds, read behind the programs' backs through SQLite, read-only: SQLite's
// integrity check and a digest of every table's columns and rows.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class DatabaseContents {
public:
    // Never throws: a file that cannot be read gives its reason in `integrity`.
    static DatabaseContents read(const std::string& path);

    std::string integrity;  // "ok", or the first thing SQLite found wrong
    // Table name -> digest of its column names and its rows (sorted, so row order does not count).
    std::map<std::string, std::uint64_t> digests;
    std::map<std::string, long> rowCounts;

    bool has(const std::string& table) const { return digests.count(table) != 0; }
};
