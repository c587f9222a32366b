/*
 * Builds one template product folder, records its database contents as the baseline, and hands out
 * numbered copies for tests to damage or compact. The checks compare a copy with that baseline, so
 * the template itself must stay as it was made.
 */
#include "CompactScene.h"

#include "ProductFolder.h"
#include "TfrmMain.h"
#include "jet/Jet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string CompactScene::password()
{
    return DatabasePassword();
}

CompactScene::CompactScene(const std::string& root, int rowsPerTable) : root_(root), template_(root + "/template")
{
    ProductFolderOptions options;
    options.rowsPerTable = rowsPerTable;
    options.password = password();
    makeProductFolder(template_, options);
    before_ = DatabaseContents::read(template_ + "/data/ostiv.mdb");
    // A baseline that is broken or short of tables would make the later comparisons worthless, so
    // construction stops here.
    if (before_.integrity != "ok" || before_.digests.size() < 35)
        throw std::runtime_error("the product database was not made whole");
}

CompactScene::Folder CompactScene::freshFolder()
{
    Folder folder;
    const std::string name = root_ + "/run" + std::to_string(++folders_);
    folder.product = name + "/product";
    folder.temp = name + "/tmp";
    // The recursive copy creates the product folder but not its parents, so run1, run2 and so on
    // must exist first.
    fs::create_directories(name);
    fs::copy(template_, folder.product, fs::copy_options::recursive);
    fs::create_directory(folder.temp);
    return folder;
}

void CompactScene::expectIntact(const std::string& database) const
{
    try {
        // The connection closes at the end of the try block, before the file is read directly. A
        // failure to open is recorded without ending the check.
        jet::Connection connection(database, password());
    } catch (const std::exception& error) {
        ADD_FAILURE() << database << " does not open with its password: " << error.what();
    }
    const DatabaseContents now = DatabaseContents::read(database);
    EXPECT_EQ(now.integrity, "ok") << database;
    EXPECT_EQ(now.rowCounts, before_.rowCounts) << database << ": tables or rows lost";
    EXPECT_EQ(now.digests, before_.digests) << database << ": rows changed";
}

void CompactScene::expectCompactionSucceeds(const Folder& folder) const
{
    const char* previous = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer only
    // tells whether the variable was set.
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", folder.temp.c_str(), 1);
    {
        TfrmMain form;
        EXPECT_TRUE(form.CompactAndRepair(folder.database(), password())) << "a complete compaction failed";
    }
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    expectIntact(folder.database());
}
