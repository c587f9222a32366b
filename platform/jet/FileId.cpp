#include "jet/FileId.h"

#include <sys/stat.h>

namespace jet {

std::optional<FileId> FileId::of(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

}  // namespace jet
