#include "ChildProcess.h"

#include "UnprivilegedUser.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
std::string selfExecutable()
{
    char path[4096];
    // readlink() adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find the test executable");
    return std::string(path, static_cast<std::size_t>(length));
}
}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options)
{
    // Everything the child needs is prepared here: after fork() it may only call exec-safe functions.
    const std::string executable = options.executable.empty() ? selfExecutable() : options.executable;
    if (options.unprivileged) {
        // Named here: the child could only end with the exit code of a failed chdir or exec.
        if (!UnprivilegedUser::mayAccess(executable, X_OK))
            throw std::runtime_error("the unprivileged user cannot execute " + executable);
        if (!options.workingDirectory.empty() && !UnprivilegedUser::mayAccess(options.workingDirectory, X_OK))
            throw std::runtime_error("the unprivileged user cannot enter " + options.workingDirectory);
    }
    std::vector<std::string> argStore{executable};
    argStore.insert(argStore.end(), options.args.begin(), options.args.end());
    std::vector<std::string> envStore;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line = *entry;
        if (!options.environment.contains(line.substr(0, line.find('='))))
            envStore.push_back(line);
    }
    for (const auto& [name, value] : options.environment)
        if (value)
            envStore.push_back(name + "=" + *value);
    std::vector<char*> argv, envp;
    for (std::string& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& line : envStore)
        envp.push_back(line.data());
    envp.push_back(nullptr);

    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
            ::_exit(120);
        if (options.unprivileged && !UnprivilegedUser::become())
            ::_exit(121);
        ::execve(executable.c_str(), argv.data(), envp.data());
        ::_exit(122);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    outputFd_ = fromChild[0];
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeInput();
    if (outputFd_ >= 0)
        ::close(outputFd_);
}

bool ChildProcess::fill(int timeoutMs)
{
    if (outputFd_ < 0)
        return false;
    pollfd waitFor{outputFd_, POLLIN, 0};
    // A timeout leaves the descriptor open, so a later call can try again.
    if (::poll(&waitFor, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = ::read(outputFd_, buffer, sizeof buffer);
    if (got <= 0) {
        ::close(outputFd_);
        outputFd_ = -1;
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> ChildProcess::readLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // consumed_ is where the next unread line starts. With "ab\ncd\n" the first call returns
        // "ab" and moves it to 3; output_ itself is never shortened.
        const std::size_t end = output_.find('\n', consumed_);
        if (end != std::string::npos) {
            std::string line = output_.substr(consumed_, end - consumed_);
            consumed_ = end + 1;
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(static_cast<int>(left.count())))
            return std::nullopt;
    }
}

void ChildProcess::closeInput()
{
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

int ChildProcess::wait(int timeoutMs)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        // Reading while waiting keeps the pipe from filling up, which would block the child in a
        // write and stop it from exiting.
        fill(20);
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
    }
    pid_ = -1;
    // Takes in what the child wrote just before it exited.
    while (fill(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
