// Under a Chinese system locale: Qt's own dialogs speak Chinese, the programs' own texts stay as they are.
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <clocale>

#include "ProductFolder.h"
#include "SyncFixture.h"
#include "win/WinApi.h"

namespace {

const char kChildMark[] = "SYNC_LOCALE_CHILD";

// The texts of each file dialog as it comes up.
class FileDialogTexts : public QObject {
public:
    FileDialogTexts() { qApp->installEventFilter(this); }
    QList<QStringList> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (dialog == nullptr || event->type() != QEvent::Show)
            return false;
        QStringList texts{dialog->windowTitle()};
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto* label = dialog->findChild<QLabel*>(QLatin1String(name)))
                texts << label->text();
        if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            texts << types->currentText();
        if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            for (QAbstractButton* button : box->buttons())
                texts << button->text();
        seen << texts;
        return false;
    }
};

using ChineseLocale = SyncFixture;

TEST_F(ChineseLocale, QtsDialogsSpeakChineseWhileTheProgramsTextsStay)
{
    if (!qEnvironmentVariableIsSet(kChildMark)) {
        // The system locale is read once per process: the case runs in a child, as itself by its own name.
        const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        environment.remove(QStringLiteral("LANGUAGE"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }

    // A system that knows the locale, as a Chinese user's does.
    ASSERT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "zh_CN.UTF-8")
        << "the locale zh_CN.UTF-8 is missing: scripts/setup test generates it";
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("zh_CN"));

    // Qt's file dialog: caption, labels and buttons in Chinese; the filter is the program's own.
    FileDialogTexts fileDialogs;
    chooseSource(source_);
    ASSERT_EQ(fileDialogs.seen.size(), 1);
    EXPECT_EQ(fileDialogs.seen.first().join(QStringLiteral(" | ")).toStdString(),
              "打开 | 查找范围： | 文件名称(&N)： | 文件类型： | KelvoLumeno数据库(Ostiv.mdb) (*.mdb) | 打开(&O) | 取消");

    // The programs' own dialogs keep the class library's English captions and buttons.
    checkUser(QString::fromUtf8(kSourceUser.name), QString::fromUtf8(kSourceUser.password));
    ASSERT_TRUE(form_->Panel1->isHidden());
    dialogs_->answer(QStringLiteral("&Yes")).answer(QStringLiteral("OK")).answer(QStringLiteral("OK"));
    click(form_->Button1);
    ASSERT_EQ(dialogs_->count(), 4);
    const DialogRecord& question = dialogs_->records().at(1);
    EXPECT_EQ(question.caption.toStdString(), "Warning");
    EXPECT_EQ(question.buttons.join(QStringLiteral(" | ")).toStdString(), "&Yes | &No");
    for (const DialogRecord& message : {dialogs_->records().at(2), dialogs_->records().at(3)}) {
        EXPECT_EQ(message.caption.toStdString(), "OstivLumeno");
        EXPECT_EQ(message.buttons.join(QStringLiteral(" | ")).toStdString(), "OK");
    }
    EXPECT_EQ(lastText().toStdString(), "数据同步完成！！！");
    // The short date here is year/month/day, so the backup is named with "-" between them.
    const QDate today = QDate::currentDate();
    const QString backup = QStringLiteral("%1/data/%2-%3-%4.mdb").arg(product_).arg(today.year()).arg(today.month()).arg(today.day());
    EXPECT_TRUE(QFileInfo::exists(backup)) << backup.toStdString();

    dialogs_->answer(QStringLiteral("OK"));
    Application->MessageBox(QStringLiteral("OstivKelvoLumeno2004已在运行！！！"), QStringLiteral("提示"), MB_ICONINFORMATION);
    ASSERT_EQ(dialogs_->count(), 5);
    EXPECT_EQ(dialogs_->records().last().buttons.join(QStringLiteral(" | ")).toStdString(), "OK");
}

}  // namespace
