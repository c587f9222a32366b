/*
 * Checks Trim against a table of inputs, and DateToStr against the short date format of three
 * locales. The date test plays two roles: the outer run starts this same executable once per
 * locale with LC_ALL and a marker variable set, and the child, recognising the marker, makes the
 * comparison and reports through its exit code.
 */
#include "vcl/SysUtils.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <map>

namespace {

// Codes 0 to 32 go from both ends and inner blanks stay. The wide space U+3000 and the no-break
// space U+00A0 are kept, so QString::trimmed, which strips both but leaves \x01, cannot stand in
// for Trim.
TEST(Trim, RemovesCodesUpTo32Only)
{
    struct Case {
        QString text, expected;
    };
    const Case cases[] = {
        {"  admin  ", "admin"},
        {"\t\r\n admin\x01\x1f", "admin"},
        {" two words ", "two words"},
        {"   ", ""},
        {"", ""},
        {QString::fromUtf8("\u3000用户\u3000"), QString::fromUtf8("\u3000用户\u3000")},
        {QString::fromUtf8("\u00a0x\u00a0"), QString::fromUtf8("\u00a0x\u00a0")},
        {QString::fromUtf8(" \x7f "), QString::fromUtf8("\x7f")},
        {QString(QChar(0)) + "x" + QChar(0), "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trim(c.text), c.expected) << c.text.toStdString();
}

// The system locale is read once per process: each locale is checked in a child run of this test.
TEST(DateToStr, UsesTheLocalesShortFormat)
{
    const std::map<QString, QString> expected = {
        {"en_US.UTF-8", "12/21/25"},
        {"zh_CN.UTF-8", "2025/12/21"},
        {"de_DE.UTF-8", "21.12.25"},
    };
    // The child must return from this branch; if it went on, it would start children of its own
    // without end.
    if (qEnvironmentVariableIsSet("DATE_TO_STR_CHILD")) {
        const QString locale = qEnvironmentVariable("LC_ALL");
        ASSERT_TRUE(expected.count(locale)) << locale.toStdString();
        EXPECT_EQ(DateToStr(QDate(2025, 12, 21)), expected.at(locale));
        return;
    }
    // This very test, whatever it is called: a filter that matched nothing would pass unseen.
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name());
    for (const auto& [locale, text] : expected) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", locale);
        environment.insert("DATE_TO_STR_CHILD", "1");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {filter});
        ASSERT_TRUE(child.waitForFinished(20000));
        EXPECT_EQ(child.exitCode(), 0) << locale.toStdString() << ":\n" << child.readAll().toStdString();
    }
}

}  // namespace
