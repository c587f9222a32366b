// The database engine that stands in for the Jet 4.0 OLE DB provider: one SQLite file per database,
// a salted password verifier inside it, the Jet SQL forms the programs send, lock files and compaction.
// No Qt here: only SQLite, OpenSSL's libcrypto and the C++ library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// Every failure of the engine. The message carries the Jet engine's wording and never a password.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kProvider = "Microsoft.Jet.OLEDB.4.0";

// One parsed OLE DB connection string. Keywords are compared case-insensitively.
class ConnectionString {
public:
    // Throws Error for text that is not a valid OLE DB connection string.
    static ConnectionString parse(const std::string& text);

    // The value of a keyword (case-insensitive), if present.
    std::optional<std::string> get(const std::string& keyword) const;

    std::string provider() const;            // "" when absent
    std::string dataSource() const;          // "" when absent
    std::string password() const;            // "Jet OLEDB:Database Password", "" when absent
    bool persistSecurityInfo() const;        // false when absent

    // The text again, without the password when `withPassword` is false.
    std::string toString(bool withPassword = true) const;

    // A value as it must stand after "keyword=": unchanged unless it holds ";" or a quote, or begins
    // or ends with a blank; then quoted by the OLE DB rules.
    static std::string quoteValue(const std::string& value);

    std::vector<std::pair<std::string, std::string>> pairs;  // keyword as written, value unquoted
};

// A value of one column of one row.
struct Null {};
using Blob = std::vector<std::uint8_t>;
using Value = std::variant<Null, std::int64_t, double, std::string, Blob>;

// Rows of a "select * from T", read forward.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const std::vector<std::string>& columns() const = 0;
    virtual bool eof() const = 0;          // no current row
    virtual void next() = 0;               // to the next row; eof() after the last
    virtual Value value(std::size_t column) const = 0;  // of the current row
};

// An open database with the databases its statements named attached to it.
class Connection {
public:
    // Opens `path` with `password` and takes a shared lock on its lock file.
    // Throws Error with the engine's wording on every failure.
    Connection(const std::string& path, const std::string& password);
    // Opens the file that the connection string's "Data Source" names, with its password.
    static std::unique_ptr<Connection> open(const std::string& connectionString);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "drop table P.T" and "select * into P.T from Q.U" (Jet SQL as the programs send it).
    void execute(const std::string& statement);
    // "select * from T".
    std::unique_ptr<Cursor> query(const std::string& statement);

    // A transaction over every database the connection has named.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    const std::string& path() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Creates a new, empty database at `path` protected by `password` (none when empty).
// Fails when anything exists at `path`.
void createDatabase(const std::string& path, const std::string& password);

// Writes a compacted, checked copy of the source database to the destination path (which must not
// exist in any form), protected by the destination's password. Needs the source exclusively.
void compactDatabase(const std::string& sourceConnectionString, const std::string& destinationConnectionString);

// Name of the SQLite VFS that the engine opens files with; empty for SQLite's default (tests wrap it).
void setVfsName(const std::string& name);

}  // namespace jet
