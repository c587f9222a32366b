/*
 * Keeps one VFS name for the whole process behind a mutex; while it is empty, SQLite's default is
 * used.
 */
#include "jet/Vfs.h"

#include "jet/Jet.h"

#include <mutex>
#include <string>

namespace jet {

namespace {
std::mutex vfsMutex;
std::string currentVfs;
}  // namespace

void setVfsName(const std::string& name)
{
    std::lock_guard lock(vfsMutex);
    currentVfs = name;
}

const char* vfsName()
{
    std::lock_guard lock(vfsMutex);
    return currentVfs.empty() ? nullptr : currentVfs.c_str();
}

}  // namespace jet
