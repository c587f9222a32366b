// Which file a path names (device and inode), so that a path can be matched to a file already open.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace jet {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;

    // The regular file at `path` (links followed), or nothing.
    static std::optional<FileId> of(const std::string& path);
};

}  // namespace jet
