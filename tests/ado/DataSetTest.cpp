// TADODataSet: opening on a statement, the first row, fields by name as text.
#include "AdoFolder.h"

#include "ado/Ado.h"

namespace {

// Gives each test an open source connection and a data set bound to it but not yet opened, so that
// a test chooses its own statement.
class DataSetTest : public AdoFolder {
protected:
    DataSetTest()
    {
        // The values are picked for their text form: 12.50 and 3.0 lose their trailing zeros, z is
        // NULL in the first row, and the two rows differ in each column.
        runSql(source, "CREATE TABLE yh (yhname TEXT, yhpass TEXT, n INTEGER, r REAL, q REAL, z TEXT);"
                       "INSERT INTO yh VALUES ('管理员', 'pw1', 42, 12.50, 3.0, NULL);"
                       "INSERT INTO yh VALUES ('second', 'pw2', -7, 0.125, 1e20, 'x');"
                       "CREATE TABLE todayrt (a); CREATE TABLE empty (a TEXT);");
        // The staging copy must exist beforehand, because the last test begins by dropping it.
        runSql(staging, "CREATE TABLE todayrt (a)");
        connection.SetConnectionString(jetString(source));
        connection.Open(QStringLiteral("Admin"), QString());
        ads1.Connection = &connection;
    }
    // Looks the field up again on each call, so the text follows the row the data set stands on.
    QString field(const char* name) { return ads1.FieldByName(QString::fromUtf8(name))->AsString(); }

    TADOConnection connection{QStringLiteral("ADOConnet0")};
    TADODataSet ads1{QStringLiteral("ads1")};
};

// Opening places the data set on the first row without a call to Next, which is what the form's
// user check reads from.
TEST_F(DataSetTest, StandsOnTheFirstRowAndReadsFieldsAsText)
{
    ads1.SetCommandText(QStringLiteral("select * from yh"));
    ads1.SetActive(true);
    EXPECT_EQ(field("yhname"), QStringLiteral("管理员"));
    // Field names match whatever their case.
    EXPECT_EQ(field("YHPASS"), QStringLiteral("pw1"));
    EXPECT_EQ(field("YhName"), QStringLiteral("管理员"));
    EXPECT_EQ(field("n"), QStringLiteral("42"));
    EXPECT_EQ(field("r"), QStringLiteral("12.5"));
    EXPECT_EQ(field("q"), QStringLiteral("3"));
    // NULL reads as empty text, so IsNull is needed to tell it from a stored empty string.
    EXPECT_EQ(field("z"), QString());
    EXPECT_TRUE(ads1.FieldByName(QStringLiteral("z"))->IsNull());
    EXPECT_FALSE(ads1.Eof());

    ads1.Next();
    EXPECT_EQ(field("n"), QStringLiteral("-7"));
    EXPECT_EQ(field("r"), QStringLiteral("0.125"));
    ads1.Next();
    EXPECT_TRUE(ads1.Eof());
    // Past the last row a field can still be read and gives empty text, not the value of the last
    // row.
    EXPECT_EQ(field("yhname"), QString());
}

// With no rows the data set is at its end at once, but its columns are known, so the field lookup
// succeeds.
TEST_F(DataSetTest, EmptyResultGivesEmptyText)
{
    ads1.SetCommandText(QStringLiteral("select * from empty"));
    ads1.Open();
    EXPECT_TRUE(ads1.IsEmpty());
    EXPECT_TRUE(ads1.Eof());
    EXPECT_EQ(field("a"), QString());
}

TEST_F(DataSetTest, ErrorsNameTheComponent)
{
    // On a closed data set a field lookup reports a missing field, whereas Eof and Next report the
    // closed state.
    EXPECT_EQ(adoError([&] { ads1.FieldByName(QStringLiteral("yhname")); }), "ads1: Field 'yhname' not found");
    EXPECT_EQ(adoError([&] { ads1.Eof(); }), "ads1: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(adoError([&] { ads1.Next(); }), "ads1: Cannot perform this operation on a closed dataset");

    ads1.SetCommandText(QStringLiteral("select * from yh"));
    ads1.SetActive(true);
    EXPECT_EQ(adoError([&] { ads1.FieldByName(QStringLiteral("nofield")); }), "ads1: Field 'nofield' not found");
    // The statement cannot change while the data set is open; OpenUsersTable therefore deactivates
    // ads1 first.
    EXPECT_EQ(adoError([&] { ads1.SetCommandText(QStringLiteral("select * from todayrt")); }),
              "ads1: Cannot perform this operation on an open dataset");
    ads1.SetActive(false);
    // Closing discards the fields, so a name that was valid a moment ago is not found.
    EXPECT_EQ(adoError([&] { ads1.FieldByName(QStringLiteral("yhname")); }), "ads1: Field 'yhname' not found");

    ads1.SetCommandText(QStringLiteral("select * from nope"));
    EXPECT_EQ(adoError([&] { ads1.SetActive(true); }),
              "The database engine cannot find the input table or query 'nope'. Make sure it exists and that its "
              "name is spelled correctly.");
    // A failed open leaves the data set inactive.
    EXPECT_FALSE(ads1.Active());

    TADODataSet loose(QStringLiteral("ads3"));
    loose.SetCommandText(QStringLiteral("select * from yh"));
    EXPECT_EQ(adoError([&] { loose.Open(); }), "ads3: Missing Connection or ConnectionString");
}

// An open data set must hold no lock on its table, or the drops of the table phase would fail on
// todayrt.
TEST_F(DataSetTest, OpenDataSetBlocksNoLaterStatement)
{
    // As in the table phase: todayrt is open in a data set while a command on the same connection
    // drops and re-creates the table of that name, and drops the one the data set reads.
    ads1.SetCommandText(QStringLiteral("select * from todayrt"));
    ads1.Open();
    TADOCommand adc0(QStringLiteral("adc0"));
    adc0.Connection = &connection;
    adc0.CommandText = QStringLiteral("drop table data\\db.todayrt");
    adc0.Execute();
    adc0.CommandText = QStringLiteral("select * into data\\db.todayrt  from  back\\ostiv.todayrt");
    adc0.Execute();
    adc0.CommandText = QStringLiteral("drop table back\\ostiv.todayrt");
    adc0.Execute();
    EXPECT_TRUE(ads1.Active());
}

}  // namespace
