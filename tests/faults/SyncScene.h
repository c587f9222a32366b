// The scene of the synchronisation's fault tests: a product folder and a source database made once
// by the product-folder maker, fresh copies of that folder for each case, and the checks that a
// folder is intact after an interrupted or failed run: every database passes SQLite's integrity
// check, each of the 34 product tables and of the staging tables exists and holds wholly its old or
// wholly its new rows (the replaced ones the first of the run's order), yh is untouched.
#pragma once

#include "DatabaseContents.h"

#include <string>

class SyncScene {
public:
    SyncScene(const std::string& root, int rowsPerTable);

    // A new copy of the product folder as the maker left it.
    std::string freshFolder();
    // back/ostiv.mdb as choosing the source leaves it (copied here behind the program's back).
    void placeSourceCopy(const std::string& folder) const;
    const std::string& source() const { return source_; }

    struct Progress {
        int product = 0;  // product tables that hold the source's rows
        int staging = 0;  // staging tables that do
    };
    // Gtest expectations; opens every database with its password first, as the next run would.
    Progress expectIntact(const std::string& folder) const;
    // After a complete run: intact, and every table replaced.
    void expectComplete(const std::string& folder) const;

    static std::string password();

private:
    std::string root_;
    std::string template_;
    std::string source_;
    int folders_ = 0;
    DatabaseContents product_, staging_, sourceContents_;
};
