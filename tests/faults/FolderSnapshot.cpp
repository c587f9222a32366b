/*
 * Walks a folder recursively and reads each regular file whole; a subfolder without files leaves
 * no trace in the map.
 */
#include "FolderSnapshot.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::map<std::string, std::string> FolderSnapshot::take(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path().string());
    return files;
}

std::string FolderSnapshot::readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // An empty file sets the stream's fail bit, but str() still returns an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}
