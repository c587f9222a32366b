// The lock file beside an open database ("x.ldb" for "x.mdb"): shared while a database is open,
// exclusive for a compaction. The lock is an open-file-description lock on the lock file, never a lock
// on the database itself (closing another descriptor of a SQLite file would drop SQLite's own locks).
// The lock file is removed by the last holder.
#pragma once

#include <string>

namespace jet {

class LockFile {
public:
    enum class Mode { Shared, Exclusive };

    // Takes the lock for the database at `databasePath` (canonical). Throws Error with the
    // "cannot open the file" wording, naming `shownPath`, when it cannot be had. An exclusive lock
    // goes on without a file where the lock file neither exists nor can be created.
    LockFile(const std::string& databasePath, Mode mode, const std::string& shownPath);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    static std::string pathFor(const std::string& databasePath);

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace jet
