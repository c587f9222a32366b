// The Jet SQL that the programs send: select, drop table and select into across database files.
#include "TestFolder.h"

#include "jet/Jet.h"
#include "jet/JetSql.h"
#include "FaultVfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

const std::string kPassword = "qodratvhl4829";

// A product folder in little: data/ostiv.mdb, data/db.mdb and back/ostiv.mdb, all with the password;
// the working directory is the folder while the test runs.
class StatementTest : public ::testing::Test {
protected:
    StatementTest()
    {
        std::filesystem::create_directory(dir.path("data"));
        std::filesystem::create_directory(dir.path("back"));
        for (const std::string& p : {product, staging, source})
            jet::createDatabase(p, kPassword);
        // kh carries what a copy can lose: NOT NULL, two kinds of default, a collation, a blob, a
        // text primary key, a plain index and a unique one with a descending column. K002 is NULL
        // wherever that is allowed. cp adds an autoincrement key.
        runSql(source,
               "CREATE TABLE kh (khbh VARCHAR(20) NOT NULL, khmc VARCHAR(50) DEFAULT '无名', je DECIMAL(10, 2), "
               "rq DATETIME DEFAULT CURRENT_TIMESTAMP, bz TEXT COLLATE NOCASE, tp BLOB, PRIMARY KEY (khbh));"
               "CREATE INDEX ix_kh_mc ON kh (khmc);"
               "CREATE UNIQUE INDEX ux_kh_je ON kh (je DESC, bz);"
               "INSERT INTO kh VALUES ('K001', '张三商店', 12.5, '2005-01-02', '备注', x'00ff10');"
               "INSERT INTO kh VALUES ('K002', NULL, NULL, NULL, NULL, NULL);"
               "CREATE TABLE cp (id INTEGER PRIMARY KEY AUTOINCREMENT, mc TEXT);"
               "INSERT INTO cp (mc) VALUES ('a'), ('b');");
        // khall and the product's kh start with one column each, x and old, so a test can tell
        // from the column names whether a table was replaced or restored.
        runSql(staging, "CREATE TABLE khall (x INTEGER);");
        runSql(product, "CREATE TABLE kh (old INTEGER); CREATE TABLE yh (yhname TEXT, yhpass TEXT);");
    }

    // The three paths are built from dir, which must come first. cwd is last, so it is set up
    // after the folder and gone before it; relative names such as data\db resolve against it.
    TestFolder dir;
    std::string product = dir.path("data/ostiv.mdb");
    std::string staging = dir.path("data/db.mdb");
    std::string source = dir.path("back/ostiv.mdb");
    WorkingDirectory cwd{dir.root()};
};

// The last dot outside brackets parts table from database, so "a.b.c" is table c in database
// "a.b". Names keep their letter case here; matching them to real tables comes later.
TEST(JetSqlTest, TakesTheStatementsApart)
{
    struct Case {
        const char* text;
        jet::JetStatement::Kind kind;
        const char* targetDb;  // nullptr: unqualified
        const char* target;
        const char* sourceDb;
        const char* source;
    };
    using K = jet::JetStatement::Kind;
    const Case cases[] = {
        {"select * from yh", K::Select, nullptr, "yh", nullptr, ""},
        {"SELECT  *\tFROM   YH  ", K::Select, nullptr, "YH", nullptr, ""},
        {"drop table data\\db.cgd", K::DropTable, "data\\db", "cgd", nullptr, ""},
        {"Drop Table [C:\\my dir\\x.y].[a b]", K::DropTable, "C:\\my dir\\x.y", "a b", nullptr, ""},
        {"drop table a.b.c", K::DropTable, "a.b", "c", nullptr, ""},
        {"select * into data\\db.cgd  from  back\\ostiv.cgdz", K::SelectInto, "data\\db", "cgd", "back\\ostiv", "cgdz"},
        {"select * into [T] from /abs/p.U", K::SelectInto, nullptr, "T", "/abs/p", "U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto st = jet::JetSql::parse(c.text);
        EXPECT_EQ(st.kind, c.kind);
        EXPECT_EQ(st.target.table, c.target);
        EXPECT_EQ(st.target.database.value_or("<none>"), c.targetDb ? c.targetDb : "<none>");
        // The other kinds leave the source cells of the table unused.
        if (c.kind == K::SelectInto) {
            EXPECT_EQ(st.source.table, c.source);
            EXPECT_EQ(st.source.database.value_or("<none>"), c.sourceDb ? c.sourceDb : "<none>");
        }
    }
    // Besides cut-off statements, the list holds a second statement after a semicolon and text
    // stuck to a closing bracket. The message must quote the whole input unchanged, even when it
    // is empty.
    for (const char* bad : {"", "delete from yh", "select yhname from yh", "select * from", "drop table",
                            "drop table a.", "drop table .t", "select * into a from", "select * from [open",
                            "select * from a b", "drop table x; drop table y", "select * from [a]b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(errorOf([&] { jet::JetSql::parse(bad); }),
                  std::string("Syntax error in query expression '") + bad + "'.");
    }
}

TEST_F(StatementTest, SelectReadsAllRowsOfATable)
{
    jet::Connection c(source, kPassword);
    // The table was created as kh; the name matches in any letter case.
    auto rows = c.query("SELECT * FROM KH");
    ASSERT_EQ(rows->columns().size(), 6u);
    EXPECT_EQ(rows->columns()[0], "khbh");
    int n = 0;
    for (; !rows->eof(); rows->next())
        ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(errorOf([&] { c.query("select * from nope"); }),
              "The database engine cannot find the input table or query 'nope'. Make sure it exists and that "
              "its name is spelled correctly.");
    EXPECT_NE(errorOf([&] { c.query("select * from MSysPassword"); }), "") << "system tables are not there";
    EXPECT_NE(errorOf([&] { c.query("select * from sqlite_schema"); }), "");
}

TEST_F(StatementTest, DropTableResolvesPathsEveryWay)
{
    jet::Connection c(source, kPassword);
    runSql(staging, "CREATE TABLE t1 (a); CREATE TABLE t2 (a); CREATE TABLE t3 (a); CREATE TABLE t4 (a);");
    // The name lacks an extension, so ".mdb" is added: data\db opens data/db.mdb under the working
    // directory.
    c.execute("drop table data\\db.t1");                                // relative, "\"
    c.execute("DROP   TABLE  data/db.T2");                              // "/", letter case
    c.execute("drop table " + dir.path("data/db") + ".t3");             // absolute
    c.execute("drop table [" + dir.path("data/db.mdb") + "].[t4]");     // brackets, with extension
    // In LIKE "_" matches one character, so 't_' covers t1 to t4 but not khall; 0 means that all
    // four spellings reached the same file.
    EXPECT_EQ(scalar(staging, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 't_'"), "0");

    EXPECT_EQ(errorOf([&] { c.execute("drop table data\\db.t1"); }), "Table 't1' does not exist.");
    // A system table is reported as missing, not as forbidden, so the drop cannot touch the stored
    // password.
    EXPECT_EQ(errorOf([&] { c.execute("drop table data\\db.MSysPassword"); }), "Table 'MSysPassword' does not exist.");
    // The message shows the resolved absolute path with the extension, not the text of the
    // statement.
    EXPECT_EQ(errorOf([&] { c.execute("drop table data\\nope.t1"); }),
              "Could not find file '" + dir.path("data/nope.mdb") + "'.");
    EXPECT_EQ(errorOf([&] { c.execute("truncate table x"); }), "Syntax error in query expression 'truncate table x'.");
}

TEST_F(StatementTest, DropRemovesTheTableAndItsIndexes)
{
    jet::Connection c(product, kPassword);
    c.execute("select * into data\\ostiv.kh2 from back\\ostiv.kh");
    // Four entries: the table, the automatic index of its text primary key, and the copies of
    // ix_kh_mc and ux_kh_je.
    EXPECT_EQ(scalar(product, "SELECT count(*) FROM sqlite_schema WHERE tbl_name = 'kh2'"), "4");
    c.execute("drop table data\\ostiv.kh2");
    EXPECT_EQ(scalar(product, "SELECT count(*) FROM sqlite_schema WHERE tbl_name = 'kh2'"), "0");
}

TEST_F(StatementTest, CopyKeepsColumnsKeysIndexesAndValues)
{
    jet::Connection c(source, kPassword);
    // select into refuses a table that exists, so the fixture's khall has to go first.
    c.execute("drop table data\\db.khall");
    c.execute("select * into data\\db.khall  from  back\\ostiv.kh");

    // Each column reads name:type:notnull:default:pk, with "-" for no default. The defaults must
    // come back as expressions: '无名' still quoted, CURRENT_TIMESTAMP as a keyword and not as text.
    EXPECT_EQ(scalar(staging, "SELECT group_concat(name || ':' || type || ':' || \"notnull\" || ':' || "
                              "ifnull(dflt_value, '-') || ':' || pk, '|') FROM pragma_table_info('khall')"),
              "khbh:VARCHAR(20):1:-:1|khmc:VARCHAR(50):0:'无名':0|je:DECIMAL(10, 2):0:-:0|"
              "rq:DATETIME:0:CURRENT_TIMESTAMP:0|bz:TEXT:0:-:0|tp:BLOB:0:-:0");
    // Origin 'c' keeps the indexes made by CREATE INDEX and leaves out the automatic one of the
    // primary key.
    EXPECT_EQ(scalar(staging, "SELECT group_concat(name || ':' || \"unique\", '|') FROM "
                              "(SELECT * FROM pragma_index_list('khall') WHERE origin = 'c' ORDER BY name)"),
              "ix_kh_mc:0|ux_kh_je:1");
    EXPECT_EQ(scalar(staging, "SELECT group_concat(name || ':' || \"desc\" || ':' || coll, '|') FROM "
                              "pragma_index_xinfo('ux_kh_je') WHERE key = 1"),
              "je:1:BINARY|bz:0:NOCASE");
    // The values are joined without separators: 12.5 and 2005-01-02 meet as "12.52005-01-02". The
    // blob begins with a zero byte, which a copy through C strings would cut off.
    EXPECT_EQ(scalar(staging, "SELECT khmc || je || rq || bz || hex(tp) FROM khall WHERE khbh = 'K001'"),
              "张三商店12.52005-01-02备注00FF10");
    // coalesce gives the first value that is not NULL, so one NULL turned into an empty string or
    // 0 would show here.
    EXPECT_EQ(scalar(staging, "SELECT coalesce(khmc, je, rq, bz, tp, 'all null') FROM khall WHERE khbh = 'K002'"),
              "all null");
    EXPECT_EQ(scalar(staging, "SELECT typeof(je) FROM khall WHERE khbh = 'K001'"), "real");
    EXPECT_EQ(scalar(staging, "SELECT count(*) FROM MSysPassword"), "1") << "the verifier is untouched";

    // The copy carries the collation and the autoincrement key on to a further copy.
    c.execute("select * into data\\db.cp from back\\ostiv.cp");
    runSql(staging, "INSERT INTO cp (mc) VALUES ('c')");
    // cp arrived with ids 1 and 2; the row added without an id gets 3, so the key column still
    // numbers rows.
    EXPECT_EQ(scalar(staging, "SELECT max(id) FROM cp"), "3");
    EXPECT_EQ(scalar(staging, "SELECT count(*) FROM khall WHERE bz = '备注'"), "1");
}

TEST_F(StatementTest, CopyErrorsNameTheTable)
{
    jet::Connection c(product, kPassword);
    // khall is the fixture's own table in the staging file; the copy neither replaces it nor
    // appends to it.
    EXPECT_EQ(errorOf([&] { c.execute("select * into data\\db.khall from back\\ostiv.kh"); }), "Table 'khall' already exists.");
    EXPECT_EQ(errorOf([&] { c.execute("select * into data\\db.neu from back\\ostiv.nope"); }),
              "The database engine cannot find the input table or query 'nope'. Make sure it exists and that "
              "its name is spelled correctly.");
    // As a source a system table counts as missing, yet as a destination its name counts as taken,
    // so a copy can neither read the verifier nor replace it.
    EXPECT_EQ(errorOf([&] { c.execute("select * into data\\db.neu from back\\ostiv.MSysPassword"); }),
              "The database engine cannot find the input table or query 'MSysPassword'. Make sure it exists and "
              "that its name is spelled correctly.");
    EXPECT_EQ(errorOf([&] { c.execute("select * into data\\db.MSysPassword from back\\ostiv.kh"); }),
              "Table 'MSysPassword' already exists.");
    EXPECT_EQ(scalar(staging, "SELECT count(*) FROM MSysPassword"), "1");
}

TEST_F(StatementTest, CopyThatFailsHalfWayLeavesNothing)
{
    // A table of many pages, and the disk failing at each write of its copy in turn.
    runSql(source, "CREATE TABLE big (id INTEGER PRIMARY KEY, s TEXT); CREATE INDEX ix_big_s ON big (s);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO big SELECT i, printf('%0200d', i) FROM n;");
    // The VFS has to be chosen before the connections of the loop open their files, or the faults
    // would not reach them.
    faults::installFaultVfs();
    jet::setVfsName("fault");
    bool copied = false;
    // The failing write moves from 1 to 12, 23 and so on until it lies beyond the last write and
    // the copy succeeds. The limit of 2000 ends the loop if that does not happen, and the check
    // after it then fails.
    for (long n = 1; !copied && n < 2000; n += 11) {
        SCOPED_TRACE("write " + std::to_string(n));
        jet::Connection c(product, kPassword);
        c.execute("drop table data\\db.khall");  // names the staging database before the fault is armed
        c.execute("select * into data\\db.khall from back\\ostiv.cp");
        // Armed after the two preparing statements, so the count of writes starts with the copy
        // under test.
        faults::armFault(faults::Op::Write, n);
        const std::string error = errorOf([&] { c.execute("select * into data\\db.big from back\\ostiv.big"); });
        const bool fired = faults::fired();
        faults::disarm();
        copied = error.empty();
        if (!copied) {
            // The error has to come from the armed write; any other cause would make the round
            // meaningless.
            EXPECT_TRUE(fired) << error;
            // tbl_name also catches the index ix_big_s, so neither table nor index may remain.
            EXPECT_EQ(scalar(staging, "SELECT count(*) FROM sqlite_schema WHERE tbl_name = 'big'"), "0");
            // The failed statement must also end the transaction it ran in, or the statements that
            // follow would join it.
            EXPECT_FALSE(c.inTransaction());
        }
        c.execute("drop table data\\db.khall");  // the connection goes on working
        c.execute("select * into data\\db.khall from back\\ostiv.cp");
    }
    // The VFS is set for the library, not for one connection, so it is put back before other
    // databases are opened.
    jet::setVfsName("");
    EXPECT_TRUE(copied);
    // Ids 1 to 2000 add up to 2000 * 2001 / 2 = 2001000, so no row is missing or doubled after all
    // the failed rounds.
    EXPECT_EQ(scalar(staging, "SELECT count(*) || ':' || sum(id) FROM big"), "2000:2001000");
    EXPECT_EQ(scalar(staging, "PRAGMA integrity_check"), "ok");
}

TEST_F(StatementTest, DefinitionsThatCouldReshapeTheCopyAreRefused)
{
    // SQLite hands back a quoted type unquoted: taken as it is, it would add a column to the copy.
    runSql(source, "CREATE TABLE h (a \"INT) , injected (x\", b TEXT); INSERT INTO h VALUES (1, 'x');");
    jet::Connection c(product, kPassword);
    // The copy is refused as a whole instead of dropping the odd column or changing its type.
    EXPECT_EQ(errorOf([&] { c.execute("select * into data\\db.h from back\\ostiv.h"); }),
              "The database engine cannot copy table 'h': its definition is not supported.");
    EXPECT_EQ(scalar(staging, "SELECT count(*) FROM sqlite_schema WHERE name = 'h'"), "0");
}

TEST_F(StatementTest, NamedDatabasesNeedTheConnectionsPassword)
{
    const std::string other = dir.path("data/other.mdb");
    // A statement has no place for a password, so a named database is opened with the connection's
    // own, which does not fit here.
    jet::createDatabase(other, "another");
    runSql(other, "CREATE TABLE t (a)");
    jet::Connection c(product, kPassword);
    EXPECT_EQ(errorOf([&] { c.execute("drop table data\\other.t"); }), "Not a valid password.");
    // A refused open must not leave its lock file behind.
    EXPECT_FALSE(fileExists(dir.path("data/other.ldb")));
    writeFile(dir.path("data/junk.mdb"), "not a database at all, just text of some length");
    EXPECT_EQ(errorOf([&] { c.execute("drop table data\\junk.t"); }),
              "Unrecognized database format '" + dir.path("data/junk.mdb") + "'.");
}

TEST_F(StatementTest, NamedDatabaseTheUserMayNotWriteCannotBeOpened)
{
    dir.openToAll();
    // The folders are opened to everyone, so the child can make lock files; the mode of db.mdb is
    // then the one obstacle.
    for (const char* folder : {"data", "back"})
        chmod(dir.path(folder).c_str(), 0777);
    chmod(product.c_str(), 0666);
    chmod(staging.c_str(), 0644);  // root's, read-only to others
    // The comparison is made inside the child, which reports it as its exit code: 0 for the
    // expected message, 1 for any other result.
    const int child = runInChild([&] {
        jet::Connection c(product, kPassword);
        return errorOf([&] { c.execute("drop table data\\db.khall"); }) ==
                       cannotOpenMessage(dir.path("data/db.mdb"))
                   ? 0
                   : 1;
    }, true);
    EXPECT_EQ(child, 0);
    // Checked from the parent: the refused drop left the table in place.
    EXPECT_EQ(scalar(staging, "SELECT count(*) FROM sqlite_schema WHERE name = 'khall'"), "1");
}

TEST_F(StatementTest, OwnFileNamedByPathIsTheConnectionsDatabase)
{
    jet::Connection c("back\\ostiv.mdb", kPassword);  // relative, with the program's separator
    // path() gives the resolved file, not the text passed in; comparing resolved paths lets other
    // spellings be recognised as the same database.
    EXPECT_EQ(c.path(), std::filesystem::canonical(source).string());
    c.beginTransaction();  // a second handle on the file could not join the transaction
    c.execute("drop table back/../back\\ostiv.cp");
    // The detour through BACK resolves although the folder is named back, so letter case must not
    // matter. The source kh has no database and means the connection's own.
    c.execute("select * into BACK\\..\\back\\ostiv.cp2 from kh");
    c.rollback();
    // After the rollback cp is back and cp2 is gone, which leaves one of the two names.
    EXPECT_EQ(scalar(source, "SELECT count(*) FROM sqlite_schema WHERE name IN ('cp', 'cp2')"), "1");
}

TEST_F(StatementTest, TransactionCoversEveryNamedDatabase)
{
    jet::Connection c(product, kPassword);
    c.beginTransaction();  // the databases are first named inside it
    c.execute("drop table data\\db.khall");
    c.execute("select * into data\\db.khall from back\\ostiv.kh");
    c.execute("drop table data\\ostiv.kh");
    // Reads khall as created two statements earlier and not yet committed, so the statements must
    // share one transaction across the files.
    c.execute("select * into data\\ostiv.kh from data\\db.khall");
    c.rollback();
    // The old single columns x and old are back, so the rollback undid both the drops and the
    // copies in both files.
    EXPECT_EQ(scalar(staging, "SELECT group_concat(name) FROM pragma_table_info('khall')"), "x");
    EXPECT_EQ(scalar(product, "SELECT group_concat(name) FROM pragma_table_info('kh')"), "old");

    c.beginTransaction();
    c.execute("drop table data\\db.khall");
    c.execute("select * into data\\db.khall from back\\ostiv.cp");
    c.execute("drop table data\\ostiv.kh");
    c.execute("select * into data\\ostiv.kh from back\\ostiv.kh");
    // The same kind of work, now kept: khall takes the columns of cp, and the product's kh takes
    // the two rows of the source.
    c.commit();
    EXPECT_EQ(scalar(staging, "SELECT group_concat(name) FROM pragma_table_info('khall')"), "id,mc");
    EXPECT_EQ(scalar(product, "SELECT count(*) FROM kh"), "2");

    // A database that fails its open inside a transaction leaves the transaction usable.
    jet::createDatabase(dir.path("data/other.mdb"), "another");
    // A drop is pending when the failing open happens. The rollback must still undo it, which the
    // count of 1 shows.
    c.beginTransaction();
    c.execute("drop table data\\db.khall");
    EXPECT_EQ(errorOf([&] { c.execute("drop table data\\other.t"); }), "Not a valid password.");
    c.rollback();
    EXPECT_EQ(scalar(staging, "SELECT count(*) FROM sqlite_schema WHERE name = 'khall'"), "1");

    // The rollback above ended the transaction, so a commit now has nothing to act on.
    EXPECT_EQ(errorOf([&] { c.commit(); }),
              "You tried to commit or rollback a transaction without first beginning a transaction.");
}

TEST_F(StatementTest, NamedDatabasesHoldTheirLockFiles)
{
    {
        jet::Connection c(product, kPassword);
        // Merely reading from a named database is enough to take its lock file, which stays until
        // the connection closes.
        c.execute("select * from data\\db.khall");
        EXPECT_TRUE(fileExists(dir.path("data/db.ldb")));
    }
    // Closing the connection removes the lock files of the named database and of its own.
    EXPECT_FALSE(fileExists(dir.path("data/db.ldb")));
    EXPECT_FALSE(fileExists(dir.path("data/ostiv.ldb")));
}

TEST_F(StatementTest, NamesAndPathsCannotChangeWhatRuns)
{
    // The path holds both kinds of quote, a semicolon and a space, so it would break out of a
    // string or a quoted name if put into SQL as it is.
    const std::string odd = dir.path("data/o'dd\"; x.mdb");
    jet::createDatabase(odd, kPassword);
    jet::Connection c(product, kPassword);
    // Inside brackets the text is taken literally, so this is one odd table name and not a second
    // statement.
    c.execute("select * into [" + odd + "].[t\"; DROP TABLE yh; --] from back\\ostiv.kh");
    // In SQL a quote inside a quoted name is doubled; the two rows of kh are found under exactly
    // that name.
    EXPECT_EQ(scalar(odd, "SELECT count(*) FROM \"t\"\"; DROP TABLE yh; --\""), "2");
    // The DROP inside the name did not run: yh is still there.
    EXPECT_EQ(scalar(product, "SELECT count(*) FROM sqlite_schema WHERE name = 'yh'"), "1");
}

}  // namespace
