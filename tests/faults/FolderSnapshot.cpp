#include "FolderSnapshot.h"

#include <sqlite3.h>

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

std::map<std::string, std::string> FolderSnapshot::takeRecovered(const std::string& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || !fs::exists(path + "-journal"))
            continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    return take(folder);
}

std::string FolderSnapshot::readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // An empty file sets the stream's fail bit, but str() still returns an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}
