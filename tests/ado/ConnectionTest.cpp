// TADOConnection: connection string, open and close, transactions.
#include "AdoFolder.h"

#include "ado/Ado.h"

namespace {

using ConnectionTest = AdoFolder;

// With "Persist Security Info=False" the password leaves the readable connection string once the
// connection is open, while the data source stays readable. The second connection shows the
// opposite setting.
TEST_F(ConnectionTest, OpensAndHidesThePassword)
{
    TADOConnection c(QStringLiteral("ADOConnet0"));
    c.LoginPrompt = false;
    c.SetConnectionString(jetString(source));
    EXPECT_FALSE(c.Connected());
    c.Open(QStringLiteral("Admin"), QString());
    EXPECT_TRUE(c.Connected());
    EXPECT_FALSE(c.ConnectionString().contains(QString::fromStdString(kPassword)));
    EXPECT_TRUE(c.ConnectionString().contains(QString::fromStdString("Data Source=" + source)));
    // The string is locked while the connection is open, which is why the form disconnects before
    // it assigns a new one.
    EXPECT_EQ(adoError([&] { c.SetConnectionString(jetString(product)); }),
              "Operation is not allowed when the object is open.");
    c.SetConnected(false);
    EXPECT_FALSE(c.Connected());
    // The .ldb file beside the database must not outlive the connection.
    EXPECT_FALSE(fileExists(dir.path("back/ostiv.ldb")));
    // The password is gone from the text, so opening it again as it stands fails.
    EXPECT_EQ(adoError([&] { c.SetConnected(true); }), "Not a valid password.");

    // The same kind of open with "Persist Security Info=True" keeps the password in the text.
    TADOConnection kept(QStringLiteral("kept"));
    kept.SetConnectionString(QString::fromStdString("Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=True;"
                                                    "Data Source=" + product + ";Jet OLEDB:Database Password=" + kPassword));
    kept.Open(QStringLiteral("Admin"), QString());
    EXPECT_TRUE(kept.ConnectionString().contains(QString::fromStdString(kPassword)));
}

// A failed open must leave the object closed and reusable: the next string is accepted without a
// disconnect in between.
TEST_F(ConnectionTest, FailedOpenLeavesItClosed)
{
    TADOConnection c(QStringLiteral("ADOConnet"));
    c.SetConnectionString(jetString(product, "wrong"));
    EXPECT_EQ(adoError([&] { c.Open(QStringLiteral("Admin"), QString()); }), "Not a valid password.");
    EXPECT_FALSE(c.Connected());
    c.SetConnectionString(jetString(dir.path("data/none.mdb")));
    EXPECT_EQ(adoError([&] { c.Open(QStringLiteral("Admin"), QString()); }),
              "Could not find file '" + dir.path("data/none.mdb") + "'.");
    // With no open engine behind it, the object refuses both direct engine access and a
    // transaction instead of returning something empty.
    EXPECT_EQ(adoError([&] { c.engine(); }), "Operation is not allowed when the object is closed.");
    EXPECT_EQ(adoError([&] { c.BeginTrans(); }), "Operation is not allowed when the object is closed.");
}

// The string names no provider, so the first open fails. Setting the Provider property is enough
// for the second, with the same string still in place.
TEST_F(ConnectionTest, ProviderComesFromThePropertyWhenTheTextHasNone)
{
    TADOConnection c(QStringLiteral("ADOConnet"));
    c.SetConnectionString(QString::fromStdString("Data Source=" + product + ";Jet OLEDB:Database Password=" + kPassword));
    EXPECT_EQ(adoError([&] { c.Open(QString(), QString()); }), "Provider cannot be found. It may not be properly installed.");
    c.Provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    c.Open(QString(), QString());
    EXPECT_TRUE(c.Connected());
}

// The connection is opened on the product database, yet the first drop names a table in data\db.
// Both files must take part in the one transaction, or the rollback would bring back just one of
// the two tables.
TEST_F(ConnectionTest, TransactionRollsBackBothDatabases)
{
    runSql(staging, "CREATE TABLE cgd (a)");
    runSql(product, "CREATE TABLE cgdz (a); INSERT INTO cgdz VALUES (1)");
    TADOConnection c(QStringLiteral("ADOConnet"));
    c.SetConnectionString(jetString(product));
    c.Open(QStringLiteral("Admin"), QString());
    TADOCommand adc(QStringLiteral("adc"));
    adc.Connection = &c;
    c.BeginTrans();
    EXPECT_TRUE(c.InTransaction());
    adc.CommandText = QStringLiteral("drop table data\\db.cgd");
    adc.Execute();
    adc.CommandText = QStringLiteral("drop table data\\ostiv.cgdz");
    adc.Execute();
    c.RollbackTrans();
    EXPECT_FALSE(c.InTransaction());
    // Looks the table up in the schema, since cgd was created without rows and has no content to
    // compare.
    EXPECT_EQ(scalar(staging, "SELECT count(*) FROM sqlite_schema WHERE name = 'cgd'"), "1");
    EXPECT_EQ(scalar(product, "SELECT count(*) FROM cgdz"), "1");
    // The rollback has already ended the transaction, so a commit after it is an error and not a
    // silent no-op.
    EXPECT_EQ(adoError([&] { c.CommitTrans(); }),
              "You tried to commit or rollback a transaction without first beginning a transaction.");
}

}  // namespace
