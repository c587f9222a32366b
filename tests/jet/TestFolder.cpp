#include "TestFolder.h"

#include "UnprivilegedUser.h"
#include "jet/Jet.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TestFolder::TestFolder()
{
    // mkdtemp needs the six trailing X characters and overwrites them in place, so `pattern` holds
    // the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "jettest-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

TestFolder::~TestFolder()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void TestFolder::openToAll() const
{
    chmod(root_.c_str(), 0777);
}

int runInChild(const std::function<int()>& body, bool asNobody)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int rc = 100;
        try {
            if (asNobody && !UnprivilegedUser::become())
                _exit(101);
            rc = body();
        } catch (...) {
            rc = 102;
        }
        _exit(rc);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

HeldOpen::HeldOpen(const std::string& path, const std::string& password)
{
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        // The child drops its own copy of the write end; otherwise its read below would never see
        // end of file when the parent closes `release_`.
        close(release[1]);
        char ok = 0;
        try {
            jet::Connection c(path, password);
            ok = 1;
            (void)!write(ready[1], &ok, 1);
            char x;
            (void)!read(release[0], &x, 1);  // until the parent lets go
        } catch (...) {
            (void)!write(ready[1], &ok, 1);
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char ok = 0;
    // If the fork failed or the child died early, no writer is left, the read returns 0 and
    // `opened_` stays false.
    opened_ = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
}

HeldOpen::~HeldOpen()
{
    // Closing the pipe ends the child's read, which destroys its connection; the wait then
    // guarantees the database is released before the destructor returns.
    if (release_ >= 0)
        close(release_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool fileExists(const std::string& path)
{
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void runSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open(path.c_str(), &db);
    char* error = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The text is copied before the free and the close, which invalidate both possible sources.
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("runSql: " + message);
}

std::string scalar(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Read-only, so a query on a missing path cannot create the file, as the open in runSql would.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("scalar: " + message);
    }
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        out = sqlite3_column_type(stmt, 0) == SQLITE_NULL ? "NULL" : reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

WorkingDirectory::WorkingDirectory(const std::string& folder)
    : previous_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(folder);
}

WorkingDirectory::~WorkingDirectory()
{
    // The working directory belongs to the whole process; failure to return to it is swallowed,
    // since a destructor must not throw.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

std::string cannotOpenMessage(const std::string& path)
{
    return "The database engine cannot open the file '" + path +
           "'. It is already opened exclusively by another user, or you need permission to view its data.";
}
