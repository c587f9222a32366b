// The unprivileged user 65534 ("nobody"), for the tests in which permission bits must count: the tests
// run as root, whom none stops. Whatever a child run as that user executes, reads or works in must lie
// where that user can reach it, wherever the checkout and its build tree are.
#pragma once

#include <string>
#include <sys/types.h>

class UnprivilegedUser {
public:
    static constexpr uid_t kId = 65534;  // its user id and its group id

    // Makes the calling process that user for good: no supplementary groups, then the group, then the
    // user. Async-signal-safe, so that a child may call it between fork and exec. False on a failure.
    static bool become();

    // Whether that user may access `path` as access(2) with `mode` (F_OK, or R_OK, W_OK, X_OK) would
    // allow, every folder above it included; asked of a forked child that has become the user.
    static bool mayAccess(const std::string& path, int mode);

    // A new folder of mode 0755 in the system's temporary folder, named from `pattern` (ending in
    // "XXXXXX"); throws std::runtime_error when it cannot be made or the user cannot enter it.
    static std::string makeFolder(const std::string& pattern);

    // Copies the executable `program` to `target` (a copy already there is replaced), mode 0755: a child
    // that becomes the user runs a copy in a folder of the test's, never the build tree itself. False
    // when the copy fails.
    static bool copyProgram(const std::string& program, const std::string& target);
};
