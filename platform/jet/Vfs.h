// The SQLite VFS that the engine opens every file with.
#pragma once

namespace jet {

// The name set by setVfsName, or nullptr for SQLite's default.
const char* vfsName();

}  // namespace jet
