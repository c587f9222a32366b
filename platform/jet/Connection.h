// A connection of the engine to one database and the databases its statements name.
#pragma once

#include "jet/Cursor.h"

#include <memory>
#include <string>

namespace jet {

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

}  // namespace jet
