// Column values as the engine hands them out.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// A value of one column of one row.
struct Null {};
using Blob = std::vector<std::uint8_t>;
using Value = std::variant<Null, std::int64_t, double, std::string, Blob>;

}  // namespace jet
