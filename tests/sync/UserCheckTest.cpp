// The registered-user check against the first row of yh in the chosen source.
#include <QLineEdit>
#include <QPushButton>
#include <QFrame>
#include <QTest>

#include "SqliteFile.h"
#include "SyncFixture.h"
#include "Unit1.h"

namespace {

// Shown for a failed check below the limit; the third failure shows kTooMany in its place.
const QString kWrong = QStringLiteral("输入的信息有错误，请重新输入！！！");
const QString kTooMany = QStringLiteral("验证超过限定次数，系统退出！！！");

// The users the source's yh is refilled with, in the order the query gives them.
struct CheckCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> users;  // "NULL" for a null value; empty: no rows
    const char* name;
    const char* password;
    bool passes;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of CheckCase. A
// failing case is then printed by its label.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.what; }

class UserCheck : public SyncFixture, public ::testing::WithParamInterface<CheckCase> {};

// Turns a text into an SQL literal, doubling single quotes: a'b becomes 'a''b'. The text NULL is
// reserved for the null value, so no case can store it as a name.
QString sqlValue(const char* value)
{
    if (QLatin1String(value) == QLatin1String("NULL"))
        return QStringLiteral("NULL");
    return QStringLiteral("'%1'").arg(QString::fromUtf8(value).replace(QLatin1Char('\''), QStringLiteral("''")));
}

TEST_P(UserCheck, ComparesTheTrimmedTextsWithTheFirstRow)
{
    const CheckCase& c = GetParam();
    {
        // The block lets the file object go before the form is given the same file.
        SqliteFile source(source_);
        source.exec(QStringLiteral("DROP TABLE yh; CREATE TABLE yh (yhid INTEGER PRIMARY KEY, yhname VARCHAR(20), "
                                   "yhpass VARCHAR(20))"));
        int id = 1;
        // The id is filled in first, then both texts in one call, so a "%" followed by a digit in
        // a name is not taken for a placeholder.
        for (const auto& [name, password] : c.users)
            source.exec(QStringLiteral("INSERT INTO yh VALUES (%1, %2, %3)").arg(id++).arg(sqlValue(name), sqlValue(password)));
    }
    chooseSource(source_);
    ASSERT_FALSE(form_->Panel1->isHidden());
    // Choosing the source has already recorded a file dialog, so messages are counted from here.
    const qsizetype earlier = dialogs_->count();
    // Set, not typed: tabs and control characters cannot be typed into a line edit.
    form_->Edit1->setText(QString::fromUtf8(c.name));
    form_->Edit2->setText(QString::fromUtf8(c.password));
    // Queued before the click, as the message comes up while the click is handled. A passing case
    // queues nothing because no dialog may appear.
    if (!c.passes)
        dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button4);

    if (c.passes) {
        EXPECT_TRUE(form_->Panel1->isHidden()) << c.what;
        EXPECT_EQ(dialogs_->count(), earlier) << c.what;
        EXPECT_EQ(LoginFailures, 0) << c.what;
        // The fields keep their blanks and tabs: trimming affects only the texts compared.
        EXPECT_EQ(form_->Edit1->text(), QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(form_->Edit2->text(), QString::fromUtf8(c.password)) << c.what;
    } else {
        EXPECT_FALSE(form_->Panel1->isHidden()) << c.what;
        ASSERT_EQ(dialogs_->count(), earlier + 1) << c.what;
        EXPECT_EQ(lastText(), kWrong) << c.what;
        EXPECT_EQ(dialogs_->records().last().caption, QStringLiteral("OstivLumeno"));
        EXPECT_EQ(LoginFailures, 1) << c.what;
        EXPECT_EQ(form_->Edit1->text(), QString::fromUtf8(c.name)) << c.what;
        // A failure clears the password alone and puts the focus on the name for another try.
        EXPECT_TRUE(form_->Edit2->text().isEmpty()) << c.what;
        // The form's own focus widget is asked, which does not depend on the window being active.
        EXPECT_EQ(form_->focusWidget(), form_->Edit1) << c.what;
    }
    EXPECT_FALSE(Application->Terminated());
}

// Only the typed text is trimmed, at both ends, of codes up to 32; code 127 and the ideographic
// blank stay. Typed "店长 " therefore becomes "店长" and differs from a stored "店长 ". A null field or
// a missing row compares as empty text, so two blanks as the name match it. Letter case counts.
// The split literals such as "\x7f" "8888" keep the digits out of the hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserCheck,
    ::testing::Values(
        CheckCase{"exact", {{"店长", "8888"}}, "店长", "8888", true},
        CheckCase{"blanks, tabs and line breaks around", {{"店长", "8888"}}, " \t店长\r\n ", "\t 8888  ", true},
        CheckCase{"code 127 is not trimmed", {{"店长", "8888"}}, "\x01店长\x1f", "\x7f" "8888", false},
        CheckCase{"codes up to 32 around", {{"店长", "8888"}}, "\x01\x1f店长\x0b", "\x1c" "8888\x02", true},
        CheckCase{"ideographic blank is not trimmed", {{"店长", "8888"}}, "　店长", "8888", false},
        CheckCase{"blank inside must match", {{"店 长", "8888"}}, "店 长", "8888", true},
        CheckCase{"blank inside missing", {{"店 长", "8888"}}, "店长", "8888", false},
        CheckCase{"letter case of the name", {{"Admin", "Pw"}}, "admin", "Pw", false},
        CheckCase{"letter case of the password", {{"Admin", "Pw"}}, "Admin", "pw", false},
        CheckCase{"right name, wrong password", {{"店长", "8888"}}, "店长", "8889", false},
        CheckCase{"stored name ending in a blank never matches", {{"店长 ", "8888"}}, "店长 ", "8888", false},
        CheckCase{"stored null name and password", {{"NULL", "NULL"}}, "  ", "", true},
        CheckCase{"no rows", {}, "", " ", true},
        CheckCase{"no rows, something typed", {}, "店长", "", false},
        CheckCase{"only the first row counts", {{"店长", "8888"}, {"收银员", "1234"}}, "收银员", "1234", false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return "case" + std::to_string(info.index); });

using UserCheckCount = SyncFixture;

// The count runs 1, 2, stays 2 through the pass and the new choice of source, then reaches 3 and
// ends the program.
TEST_F(UserCheckCount, ThirdFailureEndsTheProgramAndAPassDoesNotResetTheCount)
{
    chooseSource(source_);
    dialogs_->answer(QStringLiteral("OK"));
    checkUser(QStringLiteral("店长"), QStringLiteral("1"));
    dialogs_->answer(QStringLiteral("OK"));
    checkUser(QStringLiteral("店员"), QStringLiteral("8888"));
    EXPECT_EQ(LoginFailures, 2);
    // No answer is queued here, since a pass shows no message.
    checkUser(QStringLiteral("店长"), QStringLiteral("8888"));
    EXPECT_TRUE(form_->Panel1->isHidden());
    EXPECT_EQ(LoginFailures, 2);

    // Another source: the panel again with empty fields; the count stays.
    chooseSource(source_);
    EXPECT_FALSE(form_->Panel1->isHidden());
    EXPECT_TRUE(form_->Edit1->text().isEmpty());
    EXPECT_TRUE(form_->Edit2->text().isEmpty());
    dialogs_->answer(QStringLiteral("OK"));
    checkUser(QStringLiteral("店长"), QStringLiteral("wrong"));
    // In order: file dialog, two wrong-entry messages, file dialog, final message. The wrong
    // entries are therefore records 1 and 2.
    ASSERT_EQ(dialogs_->count(), 5);  // with the two file dialogs
    EXPECT_EQ(shown(dialogs_->records().at(1).text), kWrong);
    EXPECT_EQ(shown(dialogs_->records().at(2).text), kWrong);
    EXPECT_EQ(lastText(), kTooMany);
    EXPECT_EQ(dialogs_->records().last().caption, QStringLiteral("OstivLumeno"));
    EXPECT_EQ(LoginFailures, 3);
    // Termination is only a state here; the form still exists and can be examined below.
    EXPECT_TRUE(Application->Terminated());
    // On the third failure nothing is cleared.
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("店长"));
    EXPECT_EQ(form_->Edit2->text(), QStringLiteral("wrong"));
    EXPECT_FALSE(form_->Panel1->isHidden());
}

// The password field is read only once the name matches. With yhpass absent, a wrong name is thus
// an ordinary failure, while the right name raises an exception.
TEST_F(UserCheckCount, MissingFieldReachesTheExceptionDialogWithTheCountUnchanged)
{
    {
        SqliteFile source(source_);
        source.exec(QStringLiteral("DROP TABLE yh; CREATE TABLE yh (yhid INTEGER PRIMARY KEY, yhname VARCHAR(20))"));
        source.exec(QStringLiteral("INSERT INTO yh VALUES (1, '店长')"));
    }
    // Choosing the source succeeds without yhpass; the gap shows only during the check.
    chooseSource(source_);
    // A wrong name does not look at the password, so its missing field does no harm.
    dialogs_->answer(QStringLiteral("OK"));
    checkUser(QStringLiteral("店员"), QStringLiteral("8888"));
    EXPECT_EQ(lastText(), kWrong);
    EXPECT_EQ(LoginFailures, 1);

    dialogs_->answer(QStringLiteral("OK"));
    checkUser(QStringLiteral("店长"), QStringLiteral("8888"));
    const DialogRecord& error = dialogs_->records().last();
    EXPECT_EQ(error.icon, QStringLiteral("error"));
    EXPECT_EQ(error.caption, QStringLiteral("OstivLumeno"));
    EXPECT_TRUE(error.text.contains(QStringLiteral("yhpass"))) << error.text.toStdString();
    // The exception leaves the check before anything is counted or cleared: the count stays at 1,
    // both fields keep their text and the panel remains.
    EXPECT_EQ(LoginFailures, 1);
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("店长"));
    EXPECT_EQ(form_->Edit2->text(), QStringLiteral("8888"));
    EXPECT_FALSE(form_->Panel1->isHidden());
}

}  // namespace
