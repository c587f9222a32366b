// A child process of the test program (this same executable, see ProgramChild.h), with its own
// working directory and environment, optionally as the unprivileged user (see UnprivilegedUser.h):
// the tests run as root, for whom no permission bit stops anything.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ChildOptions {
    std::string executable;         // empty: this test program
    std::vector<std::string> args;  // after argv[0]
    std::string workingDirectory;   // empty: the test's own
    // Set (a value) or removed (nullopt); the rest of the environment is inherited.
    std::map<std::string, std::optional<std::string>> environment;
    // As the unprivileged user, who must be able to execute `executable` and enter the working directory.
    bool unprivileged = false;
};

class ChildProcess {
public:
    explicit ChildProcess(const ChildOptions& options);  // throws std::runtime_error when it cannot start
    ~ChildProcess();                                     // kills it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its standard output, without the newline; nullopt at its end or after the timeout.
    std::optional<std::string> readLine(int timeoutMs = 20000);
    void closeInput();
    // Its exit code; -1 when it had to be killed after the timeout or died by a signal.
    int wait(int timeoutMs = 60000);
    // Everything it wrote to its standard output (complete after wait()).
    const std::string& output() const { return output_; }

private:
    bool fill(int timeoutMs);
    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    std::string output_;
    std::size_t consumed_ = 0;
};
