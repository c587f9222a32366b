/*
 * Steps through a query's rows one at a time: the constructor already stands on the first row, so
 * a caller tests eof() before reading and calls next() to move on.
 */
#include "jet/SqliteCursor.h"

namespace jet {

SqliteCursor::SqliteCursor(std::shared_ptr<SqliteDb> db, const std::string& sql)
    : db_(std::move(db)), statement_(*db_, sql)
{
    int n = sqlite3_column_count(statement_.get());
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(statement_.get(), i);
        columns_.emplace_back(name ? name : "");
    }
    eof_ = !statement_.step();
}

void SqliteCursor::next()
{
    if (eof_)
        return;
    eof_ = !statement_.step();
    if (eof_)
        statement_.reset();  // a finished reader blocks nothing
}

Value SqliteCursor::value(std::size_t column) const
{
    // No row is current after the end, so Null is returned without asking SQLite.
    if (eof_ || column >= columns_.size())
        return Null{};
    return statement_.value(static_cast<int>(column));
}

}  // namespace jet
