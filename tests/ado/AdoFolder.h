// A product folder in little for the components' tests: data/ostiv.mdb, data/db.mdb and
// back/ostiv.mdb with the database password, the folder as the working directory.
#pragma once

#include "TestFolder.h"

#include "ado/Ado.h"
#include "jet/Jet.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

inline const std::string kPassword = "qodratvhl4829";

// The message of the EADOError that `f` throws, or "" when it throws none.
inline std::string adoError(const std::function<void()>& f)
{
    return errorOf<EADOError>(f);
}

class AdoFolder : public ::testing::Test {
protected:
    AdoFolder()
    {
        std::filesystem::create_directory(dir.path("data"));
        std::filesystem::create_directory(dir.path("back"));
        for (const std::string& p : {product, staging, source})
            jet::createDatabase(p, kPassword);
    }

    // The text the synchronisation program builds for a path.
    static QString jetString(const std::string& path, const std::string& password = kPassword)
    {
        return QString::fromStdString("Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data Source=" + path +
                                      ";User ID=Admin;Jet OLEDB:Database Password=" + password);
    }

    TestFolder dir;
    std::string product = dir.path("data/ostiv.mdb");
    std::string staging = dir.path("data/db.mdb");
    std::string source = dir.path("back/ostiv.mdb");
    WorkingDirectory cwd{dir.root()};
};
