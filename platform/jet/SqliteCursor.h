// The rows of one query, read forward from a live SQLite statement.
#pragma once

#include "jet/Jet.h"
#include "jet/SqliteDb.h"

#include <memory>

namespace jet {

class SqliteCursor : public Cursor {
public:
    SqliteCursor(std::shared_ptr<SqliteDb> db, const std::string& sql);

    const std::vector<std::string>& columns() const override { return columns_; }
    bool eof() const override { return eof_; }
    void next() override;
    Value value(std::size_t column) const override;

private:
    std::shared_ptr<SqliteDb> db_;  // outlives the statement
    SqliteStatement statement_;
    std::vector<std::string> columns_;
    bool eof_ = true;
};

}  // namespace jet
