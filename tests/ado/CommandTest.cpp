// TADOCommand: the statements of the table phase, and its failures.
#include "AdoFolder.h"

#include "ado/Ado.h"

namespace {

using CommandTest = AdoFolder;

// The staging table starts with a single column "old", so reading mc from it afterwards proves
// that the drop and the re-creation both reached the other database file.
TEST_F(CommandTest, RunsThePairOfStatementsOnItsConnection)
{
    runSql(source, "CREATE TABLE cgdz (bh TEXT PRIMARY KEY, mc TEXT); INSERT INTO cgdz VALUES ('1', '采购单');");
    runSql(staging, "CREATE TABLE cgd (old)");
    TADOConnection c(QStringLiteral("ADOConnet0"));
    c.SetConnectionString(jetString(source));
    c.Open(QStringLiteral("Admin"), QString());
    TADOCommand adc0(QStringLiteral("adc0"));
    adc0.Connection = &c;
    adc0.CommandText = QStringLiteral("drop table data\\db.cgd");
    adc0.Execute();
    adc0.CommandText = QStringLiteral("select * into data\\db.cgd  from  back\\ostiv.cgdz");
    adc0.Execute();
    EXPECT_EQ(scalar(staging, "SELECT mc FROM cgd"), "采购单");

    // CommandText still holds the copy statement, so this run meets the table made by the previous
    // one; hence the drop before each copy.
    EXPECT_EQ(adoError([&] { adc0.Execute(); }), "Table 'cgd' already exists.") << "a second copy must fail";
}

// Two separate states are told apart: no Connection assigned, which names the component, and a
// Connection that is assigned but closed.
TEST_F(CommandTest, NeedsAnOpenConnection)
{
    TADOCommand adc(QStringLiteral("adc"));
    adc.CommandText = QStringLiteral("drop table data\\db.cgd");
    EXPECT_EQ(adoError([&] { adc.Execute(); }), "adc: Missing Connection or ConnectionString");
    TADOConnection closed(QStringLiteral("ADOConnet"));
    adc.Connection = &closed;
    EXPECT_EQ(adoError([&] { adc.Execute(); }), "Operation is not allowed when the object is closed.");
}

}  // namespace
