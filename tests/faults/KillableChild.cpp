/*
 * Starts this same program again with other arguments and collects its standard output through a
 * pipe. Callers wait for a line, then kill the child or wait for its exit. The process is reaped
 * once, and the flag for that keeps later calls from signalling a process id the system may have
 * reused.
 */
#include "KillableChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {
using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

KillableChild::KillableChild(const std::vector<std::string>& arguments)
{
    int pipeFds[2];
    // Both pipe ends close at exec, while the copy made by dup2 stays open as the child's standard
    // output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    static char self[] = "/proc/self/exe";
    argv.push_back(self);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(self, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    fd_ = pipeFds[0];
}

KillableChild::~KillableChild()
{
    kill();
    if (fd_ >= 0)
        ::close(fd_);
}

bool KillableChild::readSome(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    // A timeout, the end of the output and an error all give false.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> KillableChild::waitForLine(const std::string& prefix, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::size_t end;
        while ((end = output_.find('\n', consumed_)) != std::string::npos) {
            std::string line = output_.substr(consumed_, end - consumed_);
            // Lines that do not match are consumed too, so a later call cannot find them.
            consumed_ = end + 1;
            if (line.rfind(prefix, 0) == 0)
                return line;
        }
        if (!readSome(remainingMs(deadline)))
            return std::nullopt;
    }
}

void KillableChild::drain()
{
    while (fd_ >= 0 && readSome(0)) {
    }
}

bool KillableChild::kill()
{
    if (reaped_ || pid_ <= 0)
        return false;
    int status = 0;
    // A result of 0 means the child is still running; a child that had ended is reaped by this
    // very call.
    const bool running = ::waitpid(pid_, &status, WNOHANG) == 0;
    if (running) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    reaped_ = true;
    // What the child wrote before its death is still in the pipe.
    drain();
    return running;
}

int KillableChild::wait(int timeoutMs)
{
    if (reaped_)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (remainingMs(deadline) == 0) {
            kill();
            return -1;
        }
        // Reading while waiting keeps the child from blocking on a full pipe; the short sleep
        // avoids a busy loop once its output has ended.
        if (!readSome(10))
            ::usleep(1000);
    }
    reaped_ = true;
    drain();
    // A child ended by a signal gives -1, as a timeout does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& KillableChild::output()
{
    drain();
    return output_;
}
