// Helpers of the engine's tests: a temporary folder, child processes (also as an unprivileged user),
// and a child that holds a database open.
#pragma once

#include "jet/Jet.h"

#include <functional>
#include <string>
#include <sys/types.h>

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    // Lets any user in (for tests that run a child as an unprivileged user).
    void openToAll() const;

private:
    std::string root_;
};

// Runs `body` in a forked child and returns its result (the child's exit status), or -1 when the child
// died otherwise. With `asNobody` the child first becomes the unprivileged user (UnprivilegedUser.h).
int runInChild(const std::function<int()>& body, bool asNobody = false);

// A child process that opens a database and keeps it open until this object goes.
class HeldOpen {
public:
    HeldOpen(const std::string& path, const std::string& password);
    ~HeldOpen();
    bool opened() const { return opened_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool opened_ = false;
};

// Writes `bytes` to `path`, replacing it; and reads a file whole.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Runs SQL straight on a file with SQLite (to set up and inspect databases behind the engine's back).
void runSql(const std::string& path, const std::string& sql);
// The first column of the first row of a query, as text ("NULL" for a null, "" for no row).
std::string scalar(const std::string& path, const std::string& sql);

// Makes the working directory `folder` until the object goes.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& folder);
    ~WorkingDirectory();

private:
    std::string previous_;
};

// The message of the `E` that `f` throws, or "" when it throws none.
template <class E = jet::Error>
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}
// The engine's "cannot open the file" message for `path`.
std::string cannotOpenMessage(const std::string& path);
