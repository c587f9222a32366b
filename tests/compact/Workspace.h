// A private folder for one test: a product folder made by the product-folder maker, a temporary
// folder that TMPDIR points at, and the test's working directory and settings, all restored after.
#pragma once

#include <map>
#include <optional>
#include <string>

class Workspace {
public:
    Workspace();  // root, product and temp; TMPDIR=temp
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::string root;     // mode 0755, so that "nobody" reaches what lies inside
    std::string product;  // root/product
    std::string temp;     // root/tmp
    std::string database() const { return product + "/data/ostiv.mdb"; }

    // The process's working directory until the workspace ends.
    void enter(const std::string& directory);
    // An environment variable until the workspace ends (nullopt: removed).
    void setEnv(const std::string& name, const std::optional<std::string>& value);

    static std::string readFile(const std::string& path);
    // Every file under `folder` by its relative path, with its bytes.
    static std::map<std::string, std::string> snapshot(const std::string& folder);

    static constexpr int kRowsPerTable = 60;

private:
    std::string previousDirectory_;
    std::map<std::string, std::optional<std::string>> previousEnv_;
};
