// The engine opens every file through the VFS it is told to use.
#include "TestFolder.h"

#include "jet/Jet.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

sqlite3_vfs counting;
std::set<std::string> opened;

int countingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // SQLite passes a null name for temporary files, which have no path to record.
    if (name)
        opened.insert(name);
    // The default VFS is called with its own object, so it sees its own pAppData instead of the
    // pointer stored in the copy.
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(counting.pAppData);
    return real->xOpen(real, name, file, flags, outFlags);
}

TEST(VfsTest, EveryFileGoesThroughTheNamedVfs)
{
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    counting = *real;
    counting.zName = "counting";
    counting.pAppData = real;
    counting.xOpen = countingOpen;
    ASSERT_EQ(sqlite3_vfs_register(&counting, 0), SQLITE_OK);

    TestFolder dir;
    const std::string a = dir.path("a.mdb"), b = dir.path("b.mdb"), out = dir.path("out.tmp");
    jet::setVfsName("counting");
    jet::createDatabase(a, "pw");
    jet::createDatabase(b, "pw");
    runSql(b, "CREATE TABLE t (x)");
    {
        jet::Connection c(a, "pw");
        c.execute("drop table [" + b + "].[t]");
    }
    jet::compactDatabase("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + a + ";Jet OLEDB:Database Password=pw",
                         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + out + ";Jet OLEDB:Database Password=pw")
        .reset();  // no copy back here: the hold ends at once
    jet::setVfsName("");
    EXPECT_TRUE(opened.count(a));
    EXPECT_TRUE(opened.count(b));
    EXPECT_TRUE(opened.count(out));

    opened.clear();
    jet::Connection c(a, "pw");
    EXPECT_TRUE(opened.empty()) << "back on SQLite's default";

    jet::setVfsName("no-such-vfs");
    EXPECT_THROW(jet::Connection(b, "pw"), jet::Error);
    jet::setVfsName("");
    sqlite3_vfs_unregister(&counting);
}

}  // namespace
