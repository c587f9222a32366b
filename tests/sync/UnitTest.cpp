// The routines beside dbsync's form: product folder, connection string, statements, backup name.
#include <gtest/gtest.h>

#include <QSet>
#include <cstdlib>
#include <optional>

#include "Unit1.h"
#include "jet/Jet.h"

namespace {

// ExecutableFolder works on the text alone: it cuts at the last "/" and drops that separator only
// when a name stands before it. So "/opt/ostiv/dbsync" gives "/opt/ostiv", while "/dbsync" keeps
// "/" because an empty result would no longer mean the root. Without any separator the folder is
// empty.
TEST(ExecutableFolder, DropsTheLastSeparatorExceptAtTheRoot)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/opt/ostiv/dbsync", "/opt/ostiv"},
        {"/dbsync", "/"},
        {"//server/share/dbsync", "//server/share"},
        {"//dbsync", "//"},
        {"/opt/ostiv//dbsync", "/opt/ostiv//"},  // a doubled separator is kept whole
        {"/opt/店铺 ostiv/dbsync", "/opt/店铺 ostiv"},
        {"/opt/c:d/dbsync", "/opt/c:d"},  // ":" is an ordinary character here
        {"dbsync", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecutableFolder(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
}

// The environment belongs to the whole test process, so each test here starts with the variable
// unset and the value found before is put back afterwards.
class PasswordSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a std::string because the pointer from getenv may not outlive
        // the unsetenv below. A variable set to empty text is saved too, and so stays distinct
        // from one that was unset.
        if (const char* value = std::getenv("OSTIV_DB_PASSWORD"))
            saved_ = value;
        unsetenv("OSTIV_DB_PASSWORD");
    }
    void TearDown() override
    {
        if (saved_)
            setenv("OSTIV_DB_PASSWORD", saved_->c_str(), 1);
        else
            unsetenv("OSTIV_DB_PASSWORD");
    }
    // Holds nothing when the variable was unset before the test; TearDown then removes it instead
    // of setting it to empty.
    std::optional<std::string> saved_;
};

// The setting is read on each call: three values in one process are seen one after the other. Only
// an unset variable gives the default; an empty one means an empty password.
TEST_F(PasswordSetting, DefaultsToTheApplicationsPasswordAndTakesTheSettingEvenWhenEmpty)
{
    EXPECT_EQ(DatabasePassword(), QStringLiteral("qodratvhl4829"));
    setenv("OSTIV_DB_PASSWORD", "other;pass", 1);
    EXPECT_EQ(DatabasePassword(), QStringLiteral("other;pass"));
    setenv("OSTIV_DB_PASSWORD", "", 1);
    EXPECT_EQ(DatabasePassword(), QString());
}

TEST_F(PasswordSetting, ConnectionStringQuotesOnlyPathsThatNeedIt)
{
    const QString head = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data Source=");
    const QString tail = QStringLiteral(";User ID=Admin;Jet OLEDB:Database Password=qodratvhl4829");
    // Paths that stand unchanged.
    for (const char* path : {"/opt/ostiv/back/ostiv.mdb", "/opt/my shop/数据/ostiv.mdb", "//data/ostiv.mdb"})
        EXPECT_EQ(BuildConnectionString(QString::fromUtf8(path)), head + QString::fromUtf8(path) + tail) << path;
    // Unquoted, the ";" would end the Data Source value at "/opt/a" and the rest would be read as
    // a further keyword.
    EXPECT_EQ(BuildConnectionString(QStringLiteral("/opt/a;b/ostiv.mdb")),
              head + QStringLiteral("\"/opt/a;b/ostiv.mdb\"") + tail);
    // Paths that would add or change a keyword: quoted, so the engine reads back the path and nothing else.
    for (const char* path : {"/opt/a;Jet OLEDB:Database Password=x/ostiv.mdb", "/opt/say \"hi\"/ostiv.mdb",
                             "/opt/it's;\"both\"/ostiv.mdb", " /opt/ostiv.mdb", "/opt/ostiv.mdb "}) {
        // These paths go through the parser instead of being compared with a fixed text, so the
        // test demands the right value and leaves the style of quoting open. Blanks at either end
        // count as well, since they must survive parsing.
        const std::string text = BuildConnectionString(QString::fromUtf8(path)).toStdString();
        const jet::ConnectionString parsed = jet::ConnectionString::parse(text);
        EXPECT_EQ(parsed.dataSource(), path) << text;
        EXPECT_EQ(parsed.password(), "qodratvhl4829") << text;
        EXPECT_EQ(parsed.provider(), "Microsoft.Jet.OLEDB.4.0") << text;
        // Five pairs: provider, security info, data source, user and password. A sixth would mean
        // that a piece of the path was taken for a keyword.
        EXPECT_EQ(parsed.pairs.size(), 5u) << text;
    }
    // No path gives no connection string at all, not one with an empty Data Source.
    EXPECT_EQ(BuildConnectionString(QString()), QString());

    // An empty password keeps its keyword, with nothing after the "=".
    setenv("OSTIV_DB_PASSWORD", "", 1);
    EXPECT_EQ(BuildConnectionString(QStringLiteral("/p/ostiv.mdb")),
              head + QStringLiteral("/p/ostiv.mdb;User ID=Admin;Jet OLEDB:Database Password="));
    // A password setting is a value like the path: it cannot add keywords either.
    setenv("OSTIV_DB_PASSWORD", "pw;Data Source=/elsewhere.mdb", 1);
    // Unquoted, the password would end at "pw" and a second Data Source would follow, so both
    // values are checked.
    const jet::ConnectionString parsed =
        jet::ConnectionString::parse(BuildConnectionString(QStringLiteral("/p/ostiv.mdb")).toStdString());
    EXPECT_EQ(parsed.password(), "pw;Data Source=/elsewhere.mdb");
    EXPECT_EQ(parsed.dataSource(), "/p/ostiv.mdb");
}

// Each pair yields four statements whose order matters: drop the staging table, fill it from back,
// drop the product table, fill that from staging. The old table has to go first because "select
// into" creates its target.
TEST(SyncTables, StatementsOfTheNamedPairsAndTheWholeList)
{
    // Fatal on a mismatch, since entries 0 and 9 are indexed below.
    ASSERT_EQ(SyncTables.size(), 34u);
    const std::array<QString, 4> first = PairStatements(SyncTables[0]);
    EXPECT_EQ(first[0], QStringLiteral("drop table data\\db.cgd"));
    EXPECT_EQ(first[1], QStringLiteral("select * into data\\db.cgd  from  back\\ostiv.cgdz"));
    EXPECT_EQ(first[2], QStringLiteral("drop table data\\ostiv.cgdz"));
    EXPECT_EQ(first[3], QStringLiteral("select * into data\\ostiv.cgdz  from  data\\db.cgd"));
    // Here staging is khall and product is kh. The source is read as back\ostiv.kh, so the source
    // table takes the product name, not the staging name.
    const std::array<QString, 4> tenth = PairStatements(SyncTables[9]);
    EXPECT_EQ(tenth[0], QStringLiteral("drop table data\\db.khall"));
    EXPECT_EQ(tenth[1], QStringLiteral("select * into data\\db.khall  from  back\\ostiv.kh"));
    EXPECT_EQ(tenth[2], QStringLiteral("drop table data\\ostiv.kh"));
    EXPECT_EQ(tenth[3], QStringLiteral("select * into data\\ostiv.kh  from  data\\db.khall"));

    // Staging and product names in list order, joined by ":"; a moved, added or renamed pair makes
    // the comparison fail.
    const char* const order =
        "cgd:cgdz cgdx:cgdx cp:cp lb:lb xl:xl jrjcx:jrjcx jrjcxh:jrjcxh jrjcz:jrjcz jrjczh:jrjczh khall:kh "
        "mdgl:mdgl sk:sk tx:tx xsdx:xsdx xsdz:xsdz yjcxsr:yjcxsr yjcxsryh:yjcxsryh yjcxsrtlbm:yjcxsrtlbm "
        "yjcxsrtlbmyh:yjcxsrtlbmyh yybf:yybf bfgk:bfgk hypx:hypx zxhypx:zxhypx jtcy:jtcy khcyzb:khcyzb "
        "khgj:khgj khjt:khjt khmbgh:khmbgh todayrt:todayrt txjhrw:txjhrw txjtjh:txjtjh xglx:xglx yhqx:yhqx zwzc:zwzc";
    QStringList listed;
    // A set, so that repeats show up: 34 pairs with 4 distinct statements each make 136, and a
    // statement occurring twice would lower the number.
    QSet<QString> statements;
    for (const TablePair& pair : SyncTables) {
        listed << QStringLiteral("%1:%2").arg(QLatin1String(pair.staging), QLatin1String(pair.product));
        for (const QString& statement : PairStatements(pair))
            statements.insert(statement);
    }
    EXPECT_EQ(listed.join(QLatin1Char(' ')), QLatin1String(order));
    EXPECT_EQ(statements.size(), 136);
    // The user table yh must not be copied; this says so on its own, apart from the long list.
    EXPECT_FALSE(listed.contains(QStringLiteral("yh:yh")));
}

// "/", "\" and ":" each become "-", while dots and blanks stay: "15.12.26 12:00" turns into
// "15.12.26 12-00".
TEST(BackupDateText, ReplacesWhatCannotStandInAFileName)
{
    EXPECT_EQ(BackupDateText(QStringLiteral("2026-12-15")), QStringLiteral("2026-12-15"));
    EXPECT_EQ(BackupDateText(QStringLiteral("2026/12/15")), QStringLiteral("2026-12-15"));
    EXPECT_EQ(BackupDateText(QStringLiteral("12\\15\\26")), QStringLiteral("12-15-26"));
    EXPECT_EQ(BackupDateText(QStringLiteral("15.12.26 12:00")), QStringLiteral("15.12.26 12-00"));
}

TEST(MainIcon, HoldsItsFiveSizes)
{
    const QIcon icon = MainIcon();
    QList<QSize> sizes;
    for (const QSize& size : icon.availableSizes())
        sizes << size;
    // The lists are compared in order, so the sizes must also be reported from small to large.
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
}

}  // namespace
