/*
 * Builds a template product folder and a source database once, remembers a digest of each table,
 * and later judges a used folder by comparing digests. A test takes a freshFolder, calls
 * placeSourceCopy, lets a run succeed or fail, and then calls expectIntact or expectComplete. Each
 * paired table must match either its old digest or the source's, and the matches with the source
 * must form an unbroken prefix of kSyncPairs. The length of that prefix is the progress returned
 * for the product and the staging database.
 */
#include "SyncScene.h"

#include "ProductFolder.h"
#include "Unit1.h"
#include "jet/Jet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Opening with the password is what the next run does first; it also rolls back what a killed
// run left in a journal, so SQLite's read-only check afterwards sees the file as the engine will.
void expectOpens(const std::string& path)
{
    try {
        jet::Connection connection(path, SyncScene::password());
    } catch (const std::exception& error) {
        ADD_FAILURE() << path << " does not open with its password: " << error.what();
    }
}

DatabaseContents readChecked(const std::string& path)
{
    // The order matters: reading first would meet a journal that has not been rolled back yet.
    expectOpens(path);
    DatabaseContents contents = DatabaseContents::read(path);
    EXPECT_EQ(contents.integrity, "ok") << path;
    return contents;
}

// Which tables hold their new rows, in the run's order; each must hold its old or its new rows,
// and the new ones must come first.
int replacedPrefix(const DatabaseContents& now, const DatabaseContents& before, const DatabaseContents& source,
                   bool staging, const std::string& path)
{
    // With the first table new, the second old and the third new, gap is set at the second, the
    // third is reported as out of order, and the result is 2. The result is a true prefix length
    // only when no expectation failed.
    int replaced = 0;
    bool gap = false;
    for (const SyncPair& pair : kSyncPairs) {
        const std::string table = staging ? pair.staging : pair.product;
        if (!now.has(table)) {
            ADD_FAILURE() << path << ": table " << table << " is lost";
            gap = true;
            // Going on to the next pair avoids the lookup below, which would throw for a missing
            // table.
            continue;
        }
        const std::uint64_t digest = now.digests.at(table);
        // A staging table is also compared with the source's product table, since it receives the
        // same rows.
        if (digest == source.digests.at(pair.product)) {
            EXPECT_FALSE(gap) << path << ": " << table << " replaced after a table that was not";
            ++replaced;
        } else {
            EXPECT_EQ(digest, before.digests.at(table)) << path << ": " << table << " holds neither its old nor its new rows";
            gap = true;
        }
    }
    return replaced;
}

std::set<std::string> names(const DatabaseContents& contents)
{
    std::set<std::string> result;
    for (const auto& [name, digest] : contents.digests)
        result.insert(name);
    return result;
}

}  // namespace

std::string SyncScene::password()
{
    return DatabasePassword().toStdString();
}

SyncScene::SyncScene(const std::string& root, int rowsPerTable)
    : root_(root), template_(root + "/template"), source_(root + "/source/ostiv.mdb")
{
    ProductFolderOptions options;
    options.rowsPerTable = rowsPerTable;
    options.password = password();
    makeProductFolder(template_, options);
    makeSourceDatabase(source_, options);
    product_ = DatabaseContents::read(template_ + "/data/ostiv.mdb");
    staging_ = DatabaseContents::read(template_ + "/data/db.mdb");
    sourceContents_ = DatabaseContents::read(source_);
    // Equal digests would make old and new rows indistinguishable, and every later check of that
    // table would pass without meaning.
    for (const SyncPair& pair : kSyncPairs)
        if (product_.digests[pair.product] == sourceContents_.digests[pair.product])
            throw std::runtime_error(std::string("the source's table ") + pair.product + " equals the product's");
}

std::string SyncScene::freshFolder()
{
    // The number only grows, so a name is not reused even after its folder was removed: run1, run2
    // and so on.
    const std::string folder = root_ + "/run" + std::to_string(++folders_);
    fs::copy(template_, folder, fs::copy_options::recursive);
    return folder;
}

void SyncScene::placeSourceCopy(const std::string& folder) const
{
    // Overwriting allows a second call on the same folder, as before the run that follows a crash.
    fs::copy_file(source_, folder + "/back/ostiv.mdb", fs::copy_options::overwrite_existing);
}

SyncScene::Progress SyncScene::expectIntact(const std::string& folder) const
{
    Progress progress;
    const std::string productPath = folder + "/data/ostiv.mdb";
    const std::string stagingPath = folder + "/data/db.mdb";
    const DatabaseContents product = readChecked(productPath);
    const DatabaseContents staging = readChecked(stagingPath);
    // The contents of a damaged database are not worth comparing. The progress stays 0 and 0,
    // which also fails expectComplete.
    if (product.integrity != "ok" || staging.integrity != "ok")
        return progress;

    EXPECT_EQ(names(product), names(product_)) << productPath;
    EXPECT_EQ(names(staging), names(staging_)) << stagingPath;
    // yh and the engine's own table are never replaced.
    for (const auto& [table, digest] : product_.digests) {
        bool paired = false;
        for (const SyncPair& pair : kSyncPairs)
            paired = paired || table == pair.product;
        if (!paired && product.has(table)) {
            EXPECT_EQ(product.digests.at(table), digest) << productPath << ": " << table << " changed";
        }
    }
    // A run stopped between the two halves of the fifth pair gives staging 5 and product 4;
    // stopped after both it gives 5 and 5.
    progress.product = replacedPrefix(product, product_, sourceContents_, false, productPath);
    progress.staging = replacedPrefix(staging, staging_, sourceContents_, true, stagingPath);
    // Pair k's staging table is replaced before its product table, and after pair k-1's.
    EXPECT_TRUE(progress.staging == progress.product || progress.staging == progress.product + 1)
        << "staging " << progress.staging << ", product " << progress.product;

    const std::string sourceCopy = folder + "/back/ostiv.mdb";
    if (fs::exists(sourceCopy)) {
        const DatabaseContents copy = readChecked(sourceCopy);
        EXPECT_EQ(copy.digests, sourceContents_.digests) << sourceCopy << " changed";
    }
    const DatabaseContents source = DatabaseContents::read(source_);
    EXPECT_EQ(source.digests, sourceContents_.digests) << "the source database changed";
    return progress;
}

void SyncScene::expectComplete(const std::string& folder) const
{
    const Progress progress = expectIntact(folder);
    // 34 is the number of pairs, so both databases must be replaced to the end.
    EXPECT_EQ(progress.product, 34);
    EXPECT_EQ(progress.staging, 34);
}
