// What a hold keeps: the lock file and the connection that holds SQLite's exclusive lock.
#pragma once

#include "jet/FileId.h"
#include "jet/HeldDatabase.h"
#include "jet/LockFile.h"
#include "jet/SqliteDb.h"

#include <memory>

namespace jet {

struct HeldDatabase::State {
    // Declared in this order so that the connection closes before the lock file is let go.
    std::unique_ptr<LockFile> lock;
    std::unique_ptr<SqliteDb> db;
    FileId database;   // the held file
    FileId compacted;  // its checked compacted copy
};

}  // namespace jet
