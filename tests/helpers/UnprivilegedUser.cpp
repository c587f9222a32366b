#include "UnprivilegedUser.h"

#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

bool UnprivilegedUser::become()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kId) == 0 && ::setuid(kId) == 0;
}

bool UnprivilegedUser::mayAccess(const std::string& path, int mode)
{
    const char* const name = path.c_str();  // the child may not allocate
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        ::_exit(become() && ::access(name, mode) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string UnprivilegedUser::makeFolder(const std::string& pattern)
{
    std::string name = (fs::temp_directory_path() / pattern).string();
    if (::mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot make a folder " + name);
    if (::chmod(name.c_str(), 0755) != 0 || !mayAccess(name, X_OK)) {
        std::error_code ignored;
        fs::remove(name, ignored);
        throw std::runtime_error("user " + std::to_string(kId) + " cannot enter " + name +
                                 ": TMPDIR must name a folder that this user can reach");
    }
    return name;
}

bool UnprivilegedUser::copyProgram(const std::string& program, const std::string& target)
{
    // Removed first, not overwritten: an earlier copy may still be running.
    std::error_code error;
    fs::remove(target, error);
    return fs::copy_file(program, target, error) && ::chmod(target.c_str(), 0755) == 0;
}
