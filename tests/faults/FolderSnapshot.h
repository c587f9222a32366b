// Every file under a folder by its path relative to the folder, with its bytes: to show that a failed
// operation left a folder exactly as it was, with no half-written or temporary file in it.
#pragma once

#include <map>
#include <string>

class FolderSnapshot {
public:
    static std::map<std::string, std::string> take(const std::string& folder);
    // The same as the next reader finds it: a journal that a failed in-place write left is rolled
    // back first, as SQLite does for whoever opens that database next.
    static std::map<std::string, std::string> takeRecovered(const std::string& folder);
    static std::string readFile(const std::string& path);
};
