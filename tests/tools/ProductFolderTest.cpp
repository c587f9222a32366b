/*
 * Builds product folders and source databases in fresh temporary directories and checks what was
 * written. The data is read back through jet::Connection with the password, through SQLite
 * directly where schema or storage classes matter, and through the exit codes of the command-line
 * tool. Rows are flattened to strings and gathered per table, so whole databases can be compared
 * with one EXPECT_EQ. kSyncPairs supplies the table names, each pair joining a product table to
 * its staging counterpart.
 */
#include "ProductFolder.h"

#include "jet/Jet.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tests pass row counts and seeds but no password, so the default one opens every file they
// read back.
const std::string kPassword = ProductFolderOptions{}.password;

// Owns one directory and deletes it with all its contents when the scope ends, also when an ASSERT
// leaves the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the real name over the X's in place, so it needs this owned, writable
        // string, and the path is valid only after the call.
        std::string pattern = (fs::temp_directory_path() / "pftest-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string text(const jet::Value& v) {
    struct {
        std::string operator()(jet::Null) const { return "<null>"; }
        std::string operator()(std::int64_t i) const { return "i" + std::to_string(i); }
        std::string operator()(double d) const { return "r" + std::to_string(d); }
        std::string operator()(const std::string& s) const { return "t" + s; }
        std::string operator()(const jet::Blob& b) const { return "b" + std::string(b.begin(), b.end()); }
    } visitor;
    return std::visit(visitor, v);
}

// Every row of a table as read through the engine, one text per row.
std::vector<std::string> rowsOf(jet::Connection& c, const std::string& table) {
    std::vector<std::string> rows;
    // There is no ORDER BY, so comparing two dumps relies on the engine returning both files' rows
    // in the same order. The name goes into the SQL unquoted and must be a plain identifier.
    auto cursor = c.query("select * from " + table);
    for (; !cursor->eof(); cursor->next()) {
        std::string row;
        // A bar closes each value; a row of 7 and Null reads "i7|<null>|".
        for (std::size_t i = 0; i < cursor->columns().size(); ++i) row += text(cursor->value(i)) + "|";
        rows.push_back(row);
    }
    return rows;
}

using Dump = std::map<std::string, std::vector<std::string>>;

// Keys are the names used in that file, so a staging dump must be matched to a product dump pair
// by pair, not as a whole.
Dump dumpOf(const fs::path& file, bool staging) {
    jet::Connection c(file.string(), kPassword);
    Dump dump;
    for (const SyncPair& p : kSyncPairs) {
        const std::string table = staging ? p.staging : p.product;
        dump[table] = rowsOf(c, table);
    }
    // yh is not one of the kSyncPairs tables and is read from product-style databases only.
    if (!staging) dump["yh"] = rowsOf(c, "yh");
    return dump;
}

// Returns "name/pass" and checks on the way that yh has exactly one row. A missing column leaves
// its part empty, so the caller's comparison fails; a value that is not text makes std::get throw.
std::string firstUser(const fs::path& file) {
    jet::Connection c(file.string(), kPassword);
    auto cursor = c.query("select * from yh");
    EXPECT_FALSE(cursor->eof());
    std::string name, pass;
    for (std::size_t i = 0; i < cursor->columns().size(); ++i) {
        if (cursor->columns()[i] == "yhname") name = std::get<std::string>(cursor->value(i));
        if (cursor->columns()[i] == "yhpass") pass = std::get<std::string>(cursor->value(i));
    }
    cursor->next();
    EXPECT_TRUE(cursor->eof()) << "one registered user";
    return name + "/" + pass;
}

}  // namespace

TEST(ProductFolder, HoldsEveryFileAndTableAndOpensWithItsPassword) {
    TempDir dir;
    const fs::path folder = dir / "product";
    makeProductFolder(folder.string(), {.rowsPerTable = 20});

    EXPECT_TRUE(fs::is_regular_file(folder / "ostiv.exe"));
    EXPECT_TRUE(fs::is_directory(folder / "back"));
    EXPECT_TRUE(fs::is_empty(folder / "back"));

    const Dump product = dumpOf(folder / "data" / "ostiv.mdb", false);
    // 34 paired tables plus yh.
    EXPECT_EQ(product.size(), 35u);
    for (const auto& [table, rows] : product) {
        // yh has its single user whatever rowsPerTable says.
        if (table == "yh") continue;
        EXPECT_EQ(rows.size(), 20u) << table;
    }
    EXPECT_EQ(firstUser(folder / "data" / "ostiv.mdb"),
              std::string(kProductUser.name) + "/" + kProductUser.password);

    // The staging tables hold the product tables' rows, under their own names.
    const Dump staging = dumpOf(folder / "data" / "db.mdb", true);
    for (const SyncPair& p : kSyncPairs) EXPECT_EQ(staging.at(p.staging), product.at(p.product)) << p.staging;

    // Opening alone must throw: the Connection is a temporary and no query is run on it.
    EXPECT_THROW(jet::Connection((folder / "data" / "ostiv.mdb").string(), "wrongpass1234"), jet::Error);
    EXPECT_THROW(jet::Connection((folder / "data" / "db.mdb").string(), "wrongpass1234"), jet::Error);
}

TEST(ProductFolder, SameSeedSameRowsOtherSeedOtherRows) {
    TempDir dir;
    makeProductFolder((dir / "a").string(), {.rowsPerTable = 15, .seed = 7});
    makeProductFolder((dir / "b").string(), {.rowsPerTable = 15, .seed = 7});
    makeProductFolder((dir / "c").string(), {.rowsPerTable = 15, .seed = 8});
    makeSourceDatabase((dir / "s1.mdb").string(), {.rowsPerTable = 15, .seed = 7});
    makeSourceDatabase((dir / "s2.mdb").string(), {.rowsPerTable = 15, .seed = 7});

    const Dump a = dumpOf(dir / "a" / "data" / "ostiv.mdb", false);
    EXPECT_EQ(a, dumpOf(dir / "b" / "data" / "ostiv.mdb", false));
    EXPECT_EQ(dumpOf(dir / "a" / "data" / "db.mdb", true), dumpOf(dir / "b" / "data" / "db.mdb", true));
    EXPECT_EQ(dumpOf(dir / "s1.mdb", false), dumpOf(dir / "s2.mdb", false));

    const Dump c = dumpOf(dir / "c" / "data" / "ostiv.mdb", false);
    // Seed 8 must change each paired table, not just some. yh is left out because its one user is
    // a constant that does not depend on the seed.
    for (const SyncPair& p : kSyncPairs) EXPECT_NE(a.at(p.product), c.at(p.product)) << p.product;
}

// Both makers get the same options, seed included, and must still produce different rows in each
// paired table.
TEST(ProductFolder, SourceHasOtherRowsAndItsOwnUser) {
    TempDir dir;
    const ProductFolderOptions options{.rowsPerTable = 12, .seed = 3};
    makeProductFolder((dir / "product").string(), options);
    const fs::path source = dir / "picked" / "by" / "user" / "ostiv.mdb";  // folders made as needed
    makeSourceDatabase(source.string(), options);

    const Dump product = dumpOf(dir / "product" / "data" / "ostiv.mdb", false);
    const Dump copy = dumpOf(source, false);
    // A source database uses the product's table names, so it is dumped with staging off and has
    // the same 35 entries.
    EXPECT_EQ(copy.size(), 35u);
    for (const SyncPair& p : kSyncPairs) {
        EXPECT_EQ(copy.at(p.product).size(), 12u) << p.product;
        EXPECT_NE(copy.at(p.product), product.at(p.product)) << p.product;
    }
    EXPECT_EQ(firstUser(source), std::string(kSourceUser.name) + "/" + kSourceUser.password);
}

// The tables must give the engine's copy something to keep: keys, indexes, Nulls, blobs, Chinese text.
TEST(ProductFolder, TablesLookLikeAShopsTables) {
    TempDir dir;
    makeProductFolder((dir / "p").string(), {.rowsPerTable = 200});
    // SQLite is used directly because key columns, index names and storage classes do not show in
    // rows read through the engine.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir / "p" / "data" / "ostiv.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Runs a query that yields a single number. The checks are EXPECTs because ASSERT returns
    // without a value and cannot be used in a lambda that returns one.
    auto count = [&](const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
        EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
        const auto n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    };
    std::map<std::string, std::string> columnSets;
    for (const SyncPair& p : kSyncPairs) {
        const std::string t = p.product;
        // pk is 0 for ordinary columns and otherwise the position in the primary key, so a count
        // of 1 means a key of exactly one column.
        EXPECT_EQ(count("SELECT count(*) FROM pragma_table_info('" + t + "') WHERE pk > 0"), 1) << t;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, ("SELECT group_concat(name) FROM pragma_table_info('" + t + "')").c_str(), -1, &s, nullptr);
        sqlite3_step(s);
        // Tables are grouped by their column list. The text belongs to the statement, so it has to
        // be copied into the map key before sqlite3_finalize.
        columnSets[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] += t + " ";
        sqlite3_finalize(s);
    }
    // A lone name such as "cp " has its first blank at index 2, the last of 3 characters. Two
    // tables with equal columns give "cp kh ", where the first blank is at 2 but the last index is
    // 5, and the check fails.
    for (const auto& [columns, tables] : columnSets) EXPECT_EQ(tables.find(' '), tables.size() - 1) << "same columns: " << tables;

    // In LIKE the underscore stands for any one character, so this matches names of ix plus at
    // least one more.
    EXPECT_GE(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix_%'"), 20);
    EXPECT_GT(count("SELECT count(*) FROM cp WHERE typeof(tp) = 'blob'"), 0);
    EXPECT_GT(count("SELECT count(*) FROM cp WHERE tp IS NULL"), 0);
    EXPECT_GT(count("SELECT count(*) FROM kh WHERE bz IS NULL"), 0);
    EXPECT_GT(count("SELECT count(*) FROM kh WHERE typeof(kye) = 'real'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM kh WHERE khxm GLOB '*[a-zA-Z0-9]*'"), 0);  // names are Chinese
    // count(DISTINCT) skips Nulls, so 200 means that khbh is filled in and unique across the 200
    // rows.
    EXPECT_EQ(count("SELECT count(DISTINCT khbh) FROM kh"), 200);
    sqlite3_close(db);
}

TEST(ProductFolder, NoRowsGivesEmptyTables) {
    TempDir dir;
    makeProductFolder((dir / "p").string(), {.rowsPerTable = 0});
    const Dump product = dumpOf(dir / "p" / "data" / "ostiv.mdb", false);
    for (const SyncPair& p : kSyncPairs) EXPECT_TRUE(product.at(p.product).empty()) << p.product;
    // The user row is written even when the other tables stay empty.
    EXPECT_EQ(product.at("yh").size(), 1u);
}

TEST(ProductFolder, RefusesToWriteOverWhatExists) {
    TempDir dir;
    fs::create_directories(dir / "full");
    // The unnamed stream closes at the end of the statement, so the content is on disk before the
    // next call looks at the folder.
    std::ofstream(dir / "full" / "keep.txt") << "mine";
    EXPECT_THROW(makeProductFolder((dir / "full").string(), {}), std::exception);
    // Still one entry: the refusal leaves nothing of the product behind. An existing folder is
    // accepted only when empty, as checked below.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "full"), fs::directory_iterator()), 1);

    std::ofstream(dir / "file") << "mine";
    EXPECT_THROW(makeProductFolder((dir / "file").string(), {}), std::exception);

    fs::create_directories(dir / "empty");
    EXPECT_NO_THROW(makeProductFolder((dir / "empty").string(), {.rowsPerTable = 1}));

    EXPECT_THROW(makeSourceDatabase((dir / "file").string(), {}), std::exception);
    std::ifstream in(dir / "file");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

// Exit code 2 stands for a command line that cannot be understood, 1 for a well-formed request
// that fails, 0 for success.
TEST(MakeProductFolderCommand, ExitsByItsArguments) {
    TempDir dir;
    fs::create_directories(dir / "full");
    std::ofstream(dir / "full" / "x") << "x";
    const std::string tool = MAKE_PRODUCT_FOLDER;
    const std::string d = dir.path().string();
    struct Case {
        std::string args;
        int exit;
    } cases[] = {
        {"", 2},
        {d + "/a --rows", 2},
        {d + "/a --rows -3", 2},
        {d + "/a --rows 12x", 2},
        {d + "/a --seed x", 2},
        {d + "/a --frobnicate 1", 2},
        {d + "/a " + d + "/b", 2},
        {d + "/full", 1},
        {d + "/ok --rows 3 --seed 9 --source " + d + "/src/deep/ostiv.mdb", 0},
        {d + "/ok2 --source " + d + "/ok/data/ostiv.mdb", 1},  // an existing source file is refused
    };
    // The order matters: the last case finds an existing source file only because the case before
    // it created /ok.
    for (const Case& c : cases) {
        // The shell splits the arguments at blanks, so the temporary path must contain none.
        // system returns a wait status, not the exit code, hence the two macros below.
        const int status = std::system((tool + " " + c.args + " >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.args;
    }
    EXPECT_EQ(firstUser(dir / "src" / "deep" / "ostiv.mdb"), std::string(kSourceUser.name) + "/" + kSourceUser.password);
    EXPECT_EQ(dumpOf(dir / "ok" / "data" / "ostiv.mdb", false).at("cp").size(), 3u);
    // Six refused command lines named /a as their target, so bad arguments must be noticed before
    // the folder is created.
    EXPECT_FALSE(fs::exists(dir / "a"));
}
