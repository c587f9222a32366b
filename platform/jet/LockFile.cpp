#include "jet/LockFile.h"

#include "jet/Jet.h"
#include "jet/Messages.h"

#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

bool setLock(int fd, short type)
{
    struct flock lk {};
    lk.l_type = type;
    lk.l_whence = SEEK_SET;
    lk.l_start = 0;
    lk.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &lk) == 0;
}

// The descriptor still names the file at `path` (a last holder may have removed it meanwhile).
bool stillLinked(int fd, const std::string& path)
{
    struct stat a {}, b {};
    if (fstat(fd, &a) != 0 || lstat(path.c_str(), &b) != 0)
        return false;
    return a.st_nlink > 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string LockFile::pathFor(const std::string& databasePath)
{
    std::string::size_type slash = databasePath.rfind('/');
    std::string::size_type dot = databasePath.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        strcasecmp(databasePath.c_str() + dot, ".mdb") == 0)
        return databasePath.substr(0, dot) + ".ldb";
    return databasePath + ".ldb";
}

LockFile::LockFile(const std::string& databasePath, Mode mode, const std::string& shownPath)
    : path_(pathFor(databasePath))
{
    const short type = mode == Mode::Shared ? F_RDLCK : F_WRLCK;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EACCES && mode == Mode::Shared)
            fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a read lock needs no more
        if (fd < 0) {
            struct stat st {};
            if (mode == Mode::Exclusive && (errno == EACCES || errno == EROFS) &&
                lstat(path_.c_str(), &st) != 0 && errno == ENOENT)
                return;  // nobody can hold a lock file that cannot exist
            throw Error(Messages::cannotOpen(shownPath));
        }
        if (!setLock(fd, type)) {
            close(fd);
            throw Error(Messages::cannotOpen(shownPath));
        }
        if (stillLinked(fd, path_)) {
            fd_ = fd;
            return;
        }
        close(fd);  // removed under us: take the new one
    }
    throw Error(Messages::cannotOpen(shownPath));
}

LockFile::~LockFile()
{
    if (fd_ < 0)
        return;
    // Only the last holder gets the lock exclusively; it removes the file while it holds it.
    if (setLock(fd_, F_WRLCK) && stillLinked(fd_, path_))
        unlink(path_.c_str());
    close(fd_);
}

}  // namespace jet
