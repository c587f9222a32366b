// This test program run again as a child process (with arguments that select its child mode), whose
// standard output is read line by line and which can be killed with SIGKILL at any moment.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class KillableChild {
public:
    // Throws std::runtime_error when it cannot start.
    explicit KillableChild(const std::vector<std::string>& arguments);
    ~KillableChild();  // kills it if it still runs
    KillableChild(const KillableChild&) = delete;
    KillableChild& operator=(const KillableChild&) = delete;

    // Reads lines until one begins with `prefix`; that line, or nothing at the end or after the timeout.
    std::optional<std::string> waitForLine(const std::string& prefix, int timeoutMs = 30000);
    // SIGKILL, then reaps it. True when it was still running.
    bool kill();
    // Its exit code; -1 when it died by a signal or had to be killed after the timeout.
    int wait(int timeoutMs = 60000);
    // All it has written so far (complete after kill() or wait()).
    const std::string& output();

private:
    bool readSome(int timeoutMs);
    void drain();
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
    std::size_t consumed_ = 0;
    bool reaped_ = false;
};
