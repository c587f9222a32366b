// Reading the rows of a query.
#pragma once

#include "jet/Value.h"

#include <cstddef>
#include <string>
#include <vector>

namespace jet {

// Rows of a "select * from T", read forward.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const std::vector<std::string>& columns() const = 0;
    virtual bool eof() const = 0;          // no current row
    virtual void next() = 0;               // to the next row; eof() after the last
    virtual Value value(std::size_t column) const = 0;  // of the current row
};

}  // namespace jet
