/*
 * Drives the real dbsync window without a person. Both run and chooseSource hand a list of answers
 * and a click to inWindow, which switches the working directory, queues the answers, builds the
 * form, performs the click and collects the dialogs into a SyncOutcome. The working directory,
 * AppDir and the dialog script serve the whole process, so runs must follow one another and not
 * overlap. Texts are compared with line breaks normalised to "\n".
 */
#include "SyncDriver.h"

#include "TForm1.h"
#include "Unit1.h"
#include "vcl/Application.h"

#include <QDir>
#include <QFrame>
#include <QLineEdit>

#include "ProductFolder.h"

namespace {

QString shown(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A window of dbsync on the product folder, the folder the working directory until it ends.
SyncOutcome inWindow(const std::string& productFolder, const QStringList& answers, const std::function<void(TForm1&)>& act)
{
    SyncOutcome outcome;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(productFolder));
    {
        // The script is set up before the form exists, so dialogs the form raises while being
        // built are recorded too.
        DialogScript script;
        script.onProblem = [&outcome](const DialogRecord& record, const QString& problem) {
            outcome.problems << shown(record.text) + QStringLiteral(": ") + problem;
        };
        for (const QString& line : answers)
            script.add(*DialogAnswer::fromLine(line));
        TForm1 form;
        // The form took this test program's folder; the product folder is elsewhere.
        AppDir = QString::fromStdString(productFolder);
        // The click runs inside Guarded, and the records are copied out while the script is still
        // alive.
        Guarded([&] { act(form); });
        outcome.dialogs = script.records();
    }
    QDir::setCurrent(previous);
    return outcome;
}

}  // namespace

const QString SyncDriver::kCompleted = QStringLiteral("数据同步完成！！！");
const QString SyncDriver::kTablePhaseFailed =
    shown(QStringLiteral("您要同步的数据库不是2005版的数据库！！！\r请选择正确数据库进行数据同步！！！"));
const QString SyncDriver::kBackupQuestion = QStringLiteral("是否备份现有数据库文件？？？");
const QString SyncDriver::kBackupFailed = shown(QStringLiteral("数据库备份失败，数据同步已取消！！！\r"));
const QString SyncDriver::kSourceCopyFailed = QStringLiteral("源数据库文件复制失败，请重新选择源数据库！！！");

// Compares whole texts, so a message with something appended, such as kBackupFailed with the
// backup's name, needs a prefix test instead.
bool SyncOutcome::showed(const QString& text) const
{
    for (const DialogRecord& record : dialogs)
        if (shown(record.text) == text)
            return true;
    return false;
}

QString SyncOutcome::summary() const
{
    QStringList texts;
    for (const DialogRecord& record : dialogs)
        texts << QStringLiteral("[") + record.caption + QStringLiteral("] ") + shown(record.text);
    return texts.join(QStringLiteral(" | ")) + (problems.isEmpty() ? QString() : QStringLiteral(" problems: ") + problems.join(QStringLiteral("; ")));
}

SyncOutcome SyncDriver::run(const std::string& productFolder, bool backup, const std::function<void(TForm1&)>& started)
{
    const QString ok = QStringLiteral("OK");
    // The first answer is for the backup question and the three OKs are for the messages after it.
    return inWindow(productFolder, {backup ? QStringLiteral("&Yes") : QStringLiteral("&No"), ok, ok, ok}, [&](TForm1& form) {
        form.Edit1->setText(QString::fromUtf8(kSourceUser.name));
        form.Panel1->setVisible(false);
        // Runs once the form is prepared, so a caller can attach filters or signals that miss
        // nothing of the click.
        if (started)
            started(form);
        form.Button1Click(&form);
    });
}

SyncOutcome SyncDriver::chooseSource(const std::string& productFolder, const std::string& file)
{
    const QString ok = QStringLiteral("OK");
    return inWindow(productFolder, {QStringLiteral("<file>") + QString::fromStdString(file), ok, ok},
                    [](TForm1& form) { form.Button3Click(&form); });
}
