// The one exception type of the engine.
#pragma once

#include <stdexcept>

namespace jet {

// Every failure of the engine. The message carries the Jet engine's wording and never a password.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace jet
