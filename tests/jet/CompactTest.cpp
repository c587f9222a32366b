// Compaction: a checked copy under the destination's password, refused while anything holds the source.
#include "TestFolder.h"

#include "jet/Jet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string kPassword = "qodratvhl4829";

// Values go in unquoted, so a path or password with a semicolon or quote would break the string.
// An empty password gives a keyword with an empty value.
std::string jetString(const std::string& path, const std::string& password)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Jet OLEDB:Database Password=" + password + ";";
}

class CompactTest : public ::testing::Test {
protected:
    CompactTest()
    {
        jet::createDatabase(db, kPassword);
        runSql(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT); CREATE INDEX ix_t ON t (s);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                   "INSERT INTO t SELECT i, printf('%0300d', i) FROM n; DELETE FROM t WHERE id > 100;");
    }
    std::string compact(const std::string& password = kPassword, const std::string& newPassword = kPassword)
    {
        return errorOf([&] { auto held = jet::compactDatabase(jetString(db, password), jetString(out, newPassword)); });
    }

    // dir is declared first because the initialisers of db and out use it, and the constructor
    // body then uses db.
    TestFolder dir;
    std::string db = dir.path("ostiv.mdb");
    std::string out = dir.path("~QZ1A.tmp");
};

TEST_F(CompactTest, WritesACompactedCopyThatOpensWithItsPassword)
{
    ASSERT_EQ(compact(kPassword, "newpass"), "");
    EXPECT_LT(std::filesystem::file_size(out), std::filesystem::file_size(db) / 2);
    // Ids 1 to 100 survive: 100 rows with the sum 100 * 101 / 2 = 5050.
    EXPECT_EQ(scalar(out, "SELECT count(*) || ':' || sum(id) FROM t"), "100:5050");
    EXPECT_EQ(scalar(out, "SELECT count(*) FROM sqlite_schema WHERE name = 'ix_t'"), "1");
    EXPECT_EQ(errorOf([&] { jet::Connection c(out, kPassword); }), "Not a valid password.");
    EXPECT_EQ(errorOf([&] { jet::Connection c(out, "newpass"); }), "");
    // Neither the source's lock file nor a journal of the copy may outlive the call.
    EXPECT_FALSE(fileExists(dir.path("ostiv.ldb")));
    EXPECT_FALSE(fileExists(out + "-journal"));
}

TEST_F(CompactTest, TheCopyTakesTheDestinationsPassword)
{
    struct Case {
        const char* sourcePassword;  // the source's own
        const char* given;           // in the source connection string
        const char* destination;
    };
    const Case cases[] = {{"", "", "new"}, {"", "any", "any"}, {"old", "old", ""}, {"old", "old", "old"}, {"", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sourcePassword) + "/" + c.given + "/" + c.destination);
        TestFolder here;
        const std::string from = here.path("a.mdb"), to = here.path("b.mdb");
        jet::createDatabase(from, c.sourcePassword);
        ASSERT_EQ(errorOf([&] { auto held = jet::compactDatabase(jetString(from, c.given), jetString(to, c.destination)); }), "");
        EXPECT_EQ(errorOf([&] { jet::Connection x(to, c.destination); }), "");
        EXPECT_EQ(errorOf([&] { jet::Connection x(to, "other"); }),
                  std::string(c.destination).empty() ? "" : "Not a valid password.");
    }
}

TEST_F(CompactTest, RefusedWhileTheDatabaseIsOpenElsewhere)
{
    {
        // Both holders live in a scope of their own, so each is released before the next step and
        // the last compact() can succeed.
        HeldOpen other(db, kPassword);
        ASSERT_TRUE(other.opened());
        EXPECT_EQ(compact(), cannotOpenMessage(db));
        EXPECT_FALSE(fileExists(out));
    }
    {
        jet::Connection here(db, kPassword);
        EXPECT_EQ(compact(), cannotOpenMessage(db));
        EXPECT_FALSE(fileExists(out));
    }
    EXPECT_EQ(compact(), "");
}

TEST_F(CompactTest, RefusesAnyDestinationThatExists)
{
    // Even an empty file counts as an existing destination; it is not overwritten.
    writeFile(out, "");
    EXPECT_EQ(compact(), "Database already exists.");
    EXPECT_TRUE(fileExists(out)) << "what was there stays";
    std::filesystem::remove(out);

    std::filesystem::create_directory(out);
    EXPECT_EQ(compact(), "Database already exists.");
    std::filesystem::remove(out);

    const std::string target = dir.path("elsewhere.mdb");
    // A check that follows links would report this path as free, and writing would then create the
    // link's target outside the chosen name.
    std::filesystem::create_symlink(target, out);  // dangling
    EXPECT_EQ(compact(), "Database already exists.");
    EXPECT_FALSE(fileExists(target)) << "the link was followed";
}

// The copy back commits only once the copy is proved whole: a damaged page replaces nothing.
TEST_F(CompactTest, ACopyThatIsNotWholeReplacesNothing)
{
    std::unique_ptr<jet::HeldDatabase> held = jet::compactDatabase(jetString(db, kPassword), jetString(out, kPassword));
    const std::string before = readFile(db);
    {
        std::fstream copy(out, std::ios::in | std::ios::out | std::ios::binary);
        copy.seekp(static_cast<std::streamoff>(std::filesystem::file_size(out) / 2 / 4096 * 4096));
        copy << std::string(4096, 'x');
    }
    EXPECT_EQ(errorOf([&] { held->replaceWith(out); }), "Unrecognized database format '" + out + "'.");
    held.reset();
    EXPECT_EQ(readFile(db), before);
    EXPECT_FALSE(fileExists(db + "-journal"));
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "100");
}

TEST_F(CompactTest, FailsLikeAnOpenAndLeavesNothing)
{
    EXPECT_EQ(compact("wrong"), "Not a valid password.");
    EXPECT_FALSE(fileExists(out));
    std::filesystem::remove(db);
    EXPECT_EQ(compact(), "Could not find file '" + db + "'.");
    writeFile(db, "garbage garbage garbage garbage garbage garbage garbage garbage garbage garbage garbage ok");
    EXPECT_EQ(compact(), "Unrecognized database format '" + db + "'.");
    EXPECT_FALSE(fileExists(out));
    // A FIFO in the database's place: refused at once, where reading it would wait for a writer for good.
    std::filesystem::remove(db);
    ASSERT_EQ(::mkfifo(db.c_str(), 0644), 0);
    EXPECT_EQ(compact(), "The database engine cannot open the file '" + db +
                             "'. It is already opened exclusively by another user, or you need permission to view its data.");
    EXPECT_FALSE(fileExists(out));
    runSql(dir.path("good.mdb"), "CREATE TABLE t (a)");
    const std::string nowhere = dir.path("no/dir.tmp");
    EXPECT_EQ(errorOf([&] { auto held = jet::compactDatabase(jetString(dir.path("good.mdb"), ""), jetString(nowhere, "")); }),
              "'" + nowhere + "' is not a valid path. Make sure that the path name is spelled correctly and that "
              "you are connected to the server on which the file resides.");
}

TEST_F(CompactTest, RollsBackWhatAKilledWriterLeftBehind)
{
    // A writer that dies inside its transaction, with pages already spilled into the database file.
    runInChild([&]() -> int {
        sqlite3* raw = nullptr;
        sqlite3_open(db.c_str(), &raw);
        // A cache of one page makes SQLite write changed pages to the file before any commit.
        // _exit then skips the close, so the journal needed to undo them stays behind.
        sqlite3_exec(raw, "PRAGMA cache_size = 1; BEGIN; DELETE FROM t WHERE id > 10; UPDATE t SET s = 'x';",
                     nullptr, nullptr, nullptr);
        _exit(0);
    });
    // Without a left-over journal the checks below would prove nothing about recovery.
    ASSERT_TRUE(fileExists(db + "-journal"));
    ASSERT_EQ(compact(), "");
    // Had the dead writer's changes survived, the count would be 10 and the text 'x'. Rolled back,
    // the smallest s is the 300 digits of row 1: 299 zeros and a 1.
    EXPECT_EQ(scalar(out, "SELECT count(*) || ':' || sum(id) || ':' || min(s) FROM t"),
              "100:5050:" + std::string(299, '0') + "1");
}

TEST_F(CompactTest, GoesOnWhereNoLockFileCanExist)
{
    // A folder only root may write to: the unprivileged child can make no lock file, so nobody holds one.
    dir.openToAll();
    const std::string ro = dir.path("ro");
    std::filesystem::create_directory(ro);
    std::filesystem::copy_file(db, ro + "/ostiv.mdb");
    chmod((ro + "/ostiv.mdb").c_str(), 0644);
    chmod(ro.c_str(), 0755);
    const std::string dest = dir.path("copy.tmp");
    EXPECT_EQ(runInChild([&] {
                  return errorOf([&] { auto held = jet::compactDatabase(jetString(ro + "/ostiv.mdb", kPassword), jetString(dest, kPassword)); }) == "" ? 0 : 1;
              }, true),
              0);
    EXPECT_EQ(scalar(dest, "SELECT count(*) FROM t"), "100");
}

}  // namespace
