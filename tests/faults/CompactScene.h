// The scene of the compaction's fault tests: a product folder made once by the product-folder maker,
// fresh copies of it (each with a temporary folder of its own) for each case, and the check that
// the product database is intact: it opens with its password, passes SQLite's integrity check and
// holds every table with every row it held before.
#pragma once

#include "DatabaseContents.h"

#include <string>

class CompactScene {
public:
    CompactScene(const std::string& root, int rowsPerTable);

    struct Folder {
        std::string product;
        std::string temp;  // TMPDIR of the compaction
        std::string database() const { return product + "/data/ostiv.mdb"; }
    };
    Folder freshFolder();

    // Gtest expectations.
    void expectIntact(const std::string& database) const;
    // Compacts it in this process (TMPDIR the folder's own) and expects success and an intact result.
    void expectCompactionSucceeds(const Folder& folder) const;

    static std::string password();

private:
    std::string root_;
    std::string template_;
    int folders_ = 0;
    DatabaseContents before_;
};
