// Files, folders and paths of the Windows calls, on POSIX.
#include "win/WinApi.h"

#include "jet/Jet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Byte limit for the next copy, shared by the whole process; a negative value means no fault is
// armed.
long long copyFaultAfter = -1;

// Writes `text` with its terminator when it fits: the length without the terminator, else the
// size needed with it. The buffer is left alone when too small.
DWORD toBuffer(const std::string& text, DWORD bufferLength, char* buffer)
{
    // For "/tmp/" this is 6: a buffer of 5 gets nothing and the call returns 6, a buffer of 6 is
    // filled and the call returns 5.
    const auto needed = static_cast<DWORD>(text.size() + 1);
    if (buffer == nullptr || bufferLength < needed)
        return needed;
    std::memcpy(buffer, text.c_str(), needed);
    return needed - 1;
}

// The result can be opened as a folder in every case: "a.txt" gives ".", "/a.txt" gives "/" and
// "/x/a.txt" gives "/x".
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// write() may take only part of the data, so the loop moves on by what was taken and repeats after
// a signal. On failure errno still holds the cause.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies the open source into the open destination, honouring the test fault.
bool copyContents(int from, int to, long long failAfter)
{
    std::vector<char> block(1 << 16);
    long long total = 0;
    for (;;) {
        ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        // With a limit of 100000 the first block of 65536 passes; a second full block would exceed
        // the limit, so 34464 bytes of it are written and the copy ends with EIO. A source no
        // longer than the limit is copied normally.
        if (failAfter >= 0 && total + got > failAfter) {
            const auto allowed = static_cast<size_t>(failAfter - total);
            writeAll(to, block.data(), allowed);
            errno = EIO;
            return false;
        }
        if (!writeAll(to, block.data(), static_cast<size_t>(got)))
            return false;
        total += got;
    }
}

bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL is what a file system answers when it cannot flush a folder, so it counts as success.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

std::string GetModuleFileNameA()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        // readlink() adds no terminator and cuts a long path silently. A result that fills the
        // buffer may therefore be incomplete, and the loop tries again with twice the room.
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

BOOL CopyFileA(const std::string& existingFile, const std::string& newFile, BOOL failIfExists)
{
    const long long failAfter = copyFaultAfter;
    copyFaultAfter = -1;

    // Only a regular file is copied: opening a FIFO waits for a writer, a device never ends.
    struct stat source {};
    if (::stat(existingFile.c_str(), &source) != 0 || !S_ISREG(source.st_mode))
        return FALSE;
    struct stat target {};
    if (failIfExists && ::lstat(newFile.c_str(), &target) == 0) {
        errno = EEXIST;
        return FALSE;
    }

    // A database at the target is replaced in place; with fail-if-exists never, not even over a
    // target that appeared meanwhile.
    if (!failIfExists) {
        switch (jet::replaceDatabase(existingFile, newFile)) {
        case jet::DatabaseCopy::Done:
            return TRUE;
        case jet::DatabaseCopy::Failed:
            return FALSE;
        case jet::DatabaseCopy::NotDatabase:
            break;
        }
    }

    const std::string folder = folderOf(newFile);
    std::string temp = folder + "/." + baseNameOf(newFile) + ".XXXXXX";
    const int to = ::mkostemp(temp.data(), O_CLOEXEC);
    if (to < 0)
        return FALSE;
    bool ok = false;
    switch (jet::snapshotDatabase(existingFile, temp)) {
    case jet::DatabaseCopy::Failed:
        break;
    case jet::DatabaseCopy::Done: {
        ok = true;
        struct stat written {};
        // The test fault cuts the snapshot where it would have cut the bytes written.
        if (failAfter >= 0 && ::fstat(to, &written) == 0 && written.st_size > failAfter) {
            [[maybe_unused]] const int cut = ::ftruncate(to, failAfter);
            errno = EIO;
            ok = false;
        }
        break;
    }
    case jet::DatabaseCopy::NotDatabase: {
        // Non-blocking, in case the name was given to a FIFO since it was looked at.
        const int from = ::open(existingFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {};
        ok = from >= 0 && ::fstat(from, &opened) == 0 && S_ISREG(opened.st_mode) &&
             ::fcntl(from, F_SETFL, 0) == 0 && copyContents(from, to, failAfter);
        const int saved = errno;
        if (from >= 0)
            ::close(from);
        errno = saved;
        break;
    }
    }
    ok = ok && ::fchmod(to, source.st_mode & 07777) == 0 && ::fsync(to) == 0;
    const int saved = errno;
    if (::close(to) != 0)
        ok = false;
    if (ok) {
        if (failIfExists) {
            // link() refuses an existing name, so a target that appeared meanwhile survives.
            ok = ::link(temp.c_str(), newFile.c_str()) == 0;
            ::unlink(temp.c_str());
        } else {
            ok = ::rename(temp.c_str(), newFile.c_str()) == 0;
            if (!ok)
                ::unlink(temp.c_str());
        }
        if (ok)
            ok = syncFolder(folder);
        return ok ? TRUE : FALSE;
    }
    ::unlink(temp.c_str());
    errno = saved;
    return FALSE;
}

BOOL DeleteFileA(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? TRUE : FALSE;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    // stat() follows links, so a link to a regular file counts and a dangling one does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

DWORD GetTempPathA(DWORD bufferLength, char* buffer)
{
    const char* fromEnvironment = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which also guarantees a last character to look at below.
    std::string path = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
    if (path.back() != '/')
        path += '/';
    return toBuffer(path, bufferLength, buffer);
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer)
{
    std::vector<char> path(PATH_MAX);
    // The path is first read into a buffer that grows on ERANGE, so its full length is known
    // before it is measured against the caller's buffer.
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE)
            return 0;
        path.resize(path.size() * 2);
    }
    return toBuffer(path.data(), bufferLength, buffer);
}

UINT GetTempFileNameA(const char* pathName, const char* prefixString, UINT unique, char* tempFileName)
{
    if (pathName == nullptr || tempFileName == nullptr)
        return 0;
    std::string folder = pathName;
    if (folder.empty())
        folder = ".";
    if (folder.back() != '/')
        folder += '/';
    const std::string prefix = std::string(prefixString != nullptr ? prefixString : "").substr(0, 3);

    auto nameFor = [&](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", number);
        return folder + prefix + hex + ".TMP";
    };
    auto give = [&](const std::string& name, UINT number) -> UINT {
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return number;
    };

    // The longest name must fit MAX_PATH with its terminator.
    if (nameFor(0xFFFF).size() + 1 > MAX_PATH)
        return 0;
    if (unique != 0) {
        // Only the low 16 bits are used, so 0x12345 gives the number 0x2345. The name is built
        // without creating or checking a file.
        unique &= 0xFFFF;
        return give(nameFor(unique), unique);
    }

    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Starting from the clock spreads the numbers, so successive calls seldom have to step over
    // the same existing files.
    UINT number = static_cast<UINT>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) & 0xFFFF;
    for (UINT tries = 0; tries < 0xFFFF; ++tries) {
        // 0 means failure to the caller, so it is skipped: 0xFFFF is followed by 1, and 65535
        // tries cover each number from 1 to 0xFFFF once.
        if (number == 0)
            number = 1;
        const std::string name = nameFor(number);
        // O_EXCL tests and creates in one step, so two processes cannot be given the same name.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return give(name, number);
        }
        if (errno != EEXIST)
            return 0;  // missing or unwritable folder: no number will do
        number = (number + 1) & 0xFFFF;
    }
    return 0;
}

namespace win::testing {
void failCopyAfterBytes(long long bytes)
{
    copyFaultAfter = bytes;
}
}  // namespace win::testing
