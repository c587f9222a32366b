#include "Workspace.h"

#include "ProductFolder.h"
#include "UnprivilegedUser.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// One product folder per test program, copied for each test: making one takes a while.
const std::string& templateFolder()
{
    struct Template {
        std::string root = UnprivilegedUser::makeFolder("dbtrim-template-XXXXXX");
        Template() { makeProductFolder(root + "/product", ProductFolderOptions{Workspace::kRowsPerTable}); }
        ~Template() { fs::remove_all(root); }
    };
    static const Template made;
    static const std::string folder = made.root + "/product";
    return folder;
}
}  // namespace

Workspace::Workspace()
{
    const std::string& source = templateFolder();
    root = UnprivilegedUser::makeFolder("dbtrim-test-XXXXXX");
    product = root + "/product";
    temp = root + "/tmp";
    fs::copy(source, product, fs::copy_options::recursive);
    fs::create_directory(temp);
    setEnv("TMPDIR", temp);
}

Workspace::~Workspace()
{
    // Leaves the folder before it is removed; empty means that enter was not called.
    if (!previousDirectory_.empty())
        ::chdir(previousDirectory_.c_str());
    for (const auto& [name, value] : previousEnv_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // With an error code these calls report failure without throwing, which in a destructor would
    // end the program.
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

void Workspace::enter(const std::string& directory)
{
    // Just the first call notes the directory, so entering A and then B still leads back to the
    // start.
    if (previousDirectory_.empty())
        previousDirectory_ = fs::current_path().string();
    if (::chdir(directory.c_str()) != 0)
        throw std::runtime_error("cannot enter " + directory);
}

void Workspace::setEnv(const std::string& name, const std::optional<std::string>& value)
{
    // A second change of the same variable keeps the first note; nullopt records that it was not
    // set.
    if (!previousEnv_.contains(name)) {
        const char* old = std::getenv(name.c_str());
        previousEnv_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

std::string Workspace::readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // An empty file puts the stream into a failed state, but str() still gives the empty string.
    bytes << file.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> Workspace::snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        // Folders get a marker, so an added or removed empty folder also makes two snapshots
        // differ.
        files[relative] = entry.is_regular_file() ? readFile(entry.path().string()) : std::string("<folder>");
    }
    return files;
}
