/*
 * Makes a uniquely named folder, under /dev/shm when that is a writable directory and otherwise in
 * the system's temporary folder, and deletes it recursively on destruction.
 */
#include "ScratchFolder.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    std::error_code error;
    const bool inMemory = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0;
    std::string pattern = (inMemory ? std::string("/dev/shm") : fs::temp_directory_path().string()) + "/ostiv-faults-XXXXXX";
    // mkdtemp replaces the trailing X's in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}
