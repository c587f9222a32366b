// OLE DB connection strings: parsing, quoting and writing them out again.
#include "jet/Jet.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    const char* keyword;
    const char* value;  // nullptr: the keyword is absent
};

// Keywords match in any letter case. Unquoted values lose outer spaces, quoted ones keep them, and
// a doubled quote inside stands for one. A doubled "=" belongs to the keyword: "a==b=c" is keyword
// "a=b" with value "c". Of repeated keywords the last wins, except for Provider, where the first
// does.
const Case kCases[] = {
    {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a b\\x.mdb", "Data Source", "C:\\a b\\x.mdb"},
    {"data source = x.mdb ; provider=p", "Data Source", "x.mdb"},
    {"DATA SOURCE=x.mdb", "data source", "x.mdb"},
    {"Data Source=\"a;b\"", "Data Source", "a;b"},
    {"Data Source='a;b'", "Data Source", "a;b"},
    {"Data Source=\"say \"\"hi\"\"\"", "Data Source", "say \"hi\""},
    {"Data Source='it''s'", "Data Source", "it's"},
    {"Data Source=\" padded \"", "Data Source", " padded "},
    {"Data Source=  spaced  ;", "Data Source", "spaced"},
    {"Data Source=first;Data Source=last", "Data Source", "last"},
    {"Provider=first;Provider=last", "Provider", "first"},
    {"a==b=c", "a=b", "c"},
    {";;Data Source=x;;", "Data Source", "x"},
    {"Data Source=", "Data Source", ""},
    {"Jet OLEDB:Database Password=qodratvhl4829", "jet oledb:database password", "qodratvhl4829"},
    {"Data Source=x", "User ID", nullptr},
    {"Data Source=中文 路径;", "Data Source", "中文 路径"},
};

TEST(ConnectionStringTest, ParsesTheOleDbSyntax)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        auto cs = jet::ConnectionString::parse(c.text);
        auto v = cs.get(c.keyword);
        if (c.value) {
            // Fatal, because the next line reads the value and must not do so when the keyword is
            // absent.
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, c.value);
        } else {
            EXPECT_FALSE(v.has_value());
        }
    }
}

TEST(ConnectionStringTest, RefusesMalformedText)
{
    // In turn: no "=", an empty keyword, a quote left open, text after a closing quote, and a bad
    // first part before a good one.
    for (const char* text : {"Data Source", "=x", "Data Source=\"open", "Data Source=\"a\" b", "x;y=z"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(jet::ConnectionString::parse(text), jet::Error);
    }
}

TEST(ConnectionStringTest, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(jet::ConnectionString::quoteValue("plain value"), "plain value");
    EXPECT_EQ(jet::ConnectionString::quoteValue(""), "");
    EXPECT_EQ(jet::ConnectionString::quoteValue("a;b"), "\"a;b\"");
    EXPECT_EQ(jet::ConnectionString::quoteValue(" x"), "\" x\"");
    EXPECT_EQ(jet::ConnectionString::quoteValue("x "), "\"x \"");
    // A value with double quotes is wrapped in single ones, so nothing inside needs doubling.
    EXPECT_EQ(jet::ConnectionString::quoteValue("say \"hi\""), "'say \"hi\"'");
    EXPECT_EQ(jet::ConnectionString::quoteValue("it's"), "\"it's\"");
    // With both kinds present, double quotes wrap the value and the inner double quote is doubled.
    EXPECT_EQ(jet::ConnectionString::quoteValue("\"'"), "\"\"\"'\"");
    // Written bare after the keyword's "=", the leading "=" would form "==" and be read as part of
    // the keyword.
    EXPECT_EQ(jet::ConnectionString::quoteValue("= ="), "\"= =\"");
}

TEST(ConnectionStringTest, WritesBackWhatItRead)
{
    for (const char* value : {"plain", "a;b", " lead", "trail ", "q\"uote", "ap'os", "\"'both;", "中文", "= ="}) {
        SCOPED_TRACE(value);
        jet::ConnectionString cs;
        // The keyword "k=ey" has to be written as "k==ey", or it would come back as "k" with
        // another value.
        cs.pairs = {{"Provider", jet::kProvider}, {"Data Source", value}, {"k=ey", "v"}};
        auto again = jet::ConnectionString::parse(cs.toString());
        EXPECT_EQ(again.dataSource(), value);
        EXPECT_EQ(again.get("k=ey").value_or("?"), "v");
    }
}

TEST(ConnectionStringTest, HidesThePasswordOnRequest)
{
    auto cs = jet::ConnectionString::parse(
        "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data Source=x.mdb;"
        "User ID=Admin;Jet OLEDB:Database Password=qodratvhl4829");
    EXPECT_EQ(cs.password(), "qodratvhl4829");
    EXPECT_FALSE(cs.persistSecurityInfo());
    // Both directions are checked: without the password the rest of the string must still be
    // there, and on request the password must be too.
    EXPECT_EQ(cs.toString(false).find("qodratvhl4829"), std::string::npos);
    EXPECT_NE(cs.toString(false).find("Data Source=x.mdb"), std::string::npos);
    EXPECT_NE(cs.toString(true).find("qodratvhl4829"), std::string::npos);
    EXPECT_TRUE(jet::ConnectionString::parse("Persist Security Info=true").persistSecurityInfo());
}

}  // namespace
