// A private folder for a test's files, removed with everything in it at the end. It lies in memory
// (/dev/shm) where the machine has that: a kill or a failed write needs no disk, and syncing there
// costs nothing, so more runs fit in the same time.
#pragma once

#include <string>

class ScratchFolder {
public:
    ScratchFolder();  // throws std::runtime_error when no folder can be made
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
