// The application object: the message loop and its end, the message box and the exception dialog.
#include "vcl/Application.h"

#include "AppTest.h"
#include "DialogResponder.h"
#include "com/Com.h"
#include "vcl/SysUtils.h"
#include "win/WinApi.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using App = AppTest;

// A Terminate that comes before Run must not be lost: Run still shows the main form, then returns
// without waiting for it to be closed.
TEST_F(App, TerminateBeforeRunShowsTheWindowAndEnds)
{
    QWidget* form = nullptr;
    app.CreateForm(form);
    QWidget* second = nullptr;
    app.CreateForm(second);
    EXPECT_EQ(app.MainForm(), form) << "the first form is the main form";

    app.Terminate();
    EXPECT_TRUE(app.Terminated());
    // runEnds gives false when its watchdog had to quit the loop, so a lost request fails here
    // instead of hanging the test run.
    EXPECT_TRUE(runEnds());
    EXPECT_TRUE(form->isVisible()) << "shown for a moment";
    // Run shows the main form only; later forms stay hidden until something shows them.
    EXPECT_FALSE(second->isVisible());

    // The request does not linger and end some later loop.
    QEventLoop later;
    // This loop must last the full 100 ms until its own timer quits it. A quit left over from
    // Terminate would end exec early, with ownTimer still false.
    bool ownTimer = false;
    QTimer::singleShot(100, &later, [&] {
        ownTimer = true;
        later.quit();
    });
    later.exec();
    EXPECT_TRUE(ownTimer);
}

// The zero-delay timer fires once Run is processing events, so Terminate is called from inside a
// handler. It must return normally, letting the next statement run, and end the loop only
// afterwards.
TEST_F(App, TerminateInAHandlerLetsTheHandlerFinish)
{
    QWidget* form = nullptr;
    app.CreateForm(form);
    bool rest = false;
    QTimer::singleShot(0, form, [&] {
        app.Terminate();
        rest = true;
    });
    EXPECT_TRUE(runEnds());
    EXPECT_TRUE(rest);
}

// Nobody calls Terminate here: closing the main form has to end Run and set the terminated state
// by itself.
TEST_F(App, ClosingTheMainFormEnds)
{
    QWidget* form = nullptr;
    app.CreateForm(form);
    QTimer::singleShot(0, form, [&] { form->close(); });
    EXPECT_TRUE(runEnds());
    EXPECT_TRUE(app.Terminated());
}

TEST_F(App, TheMainFormIsCentredOnTheScreen)
{
    QWidget* form = nullptr;
    app.CreateForm(form);
    // The size changes after CreateForm, so the position has to suit the size the form has when it
    // is shown.
    form->setFixedSize(433, 186);
    app.Terminate();
    ASSERT_TRUE(runEnds());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels of play allow for rounding: QRect gives its centre in whole pixels, and a width
    // of 433 has no exact half.
    EXPECT_LE(std::abs(form->frameGeometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(form->frameGeometry().center().y() - screen.center().y()), 2);
}

TEST_F(App, FinishDestroysTheFormsBeforeReleasingCom)
{
    // The counters run on through the whole process, so the test compares with the values at its
    // start rather than with fixed numbers.
    const int initialised = com::testing::coInitializeCalls();
    const int released = com::testing::coUninitializeCalls();
    app.Initialize();
    EXPECT_EQ(com::testing::coInitializeCalls(), initialised + 1);

    QWidget* form = nullptr;
    app.CreateForm(form);
    // QPointer becomes null when its widget is destroyed, which lets the hook below see whether
    // the form was already gone at the moment COM was released.
    QPointer<QWidget> watched(form);
    bool formGoneFirst = false;
    com::testing::onCoUninitialize([&] { formGoneFirst = watched.isNull(); });
    EXPECT_EQ(app.Finish(), 0);
    // The hook refers to locals of this test and must be removed here: the fixture's destructor
    // calls Finish again after they have gone out of scope.
    com::testing::onCoUninitialize({});
    EXPECT_EQ(com::testing::coUninitializeCalls(), released + 1);
    EXPECT_TRUE(formGoneFirst);
    EXPECT_EQ(com::testing::apartmentCount(), 0);
}

// One MessageBox call: the flags passed in, the answer the responder gives, and the icon, buttons,
// default button and return code expected from it.
struct BoxCase {
    unsigned flags;
    const char* icon;
    QStringList buttons;
    QString defaultButton;
    DialogAnswer answer;
    int result;
};

// Escape or the close button must give the box's harmless result: IDOK when OK is the only button,
// IDCANCEL when there is a Cancel, IDNO for Yes and No.
TEST_F(App, MessageBoxFlagsAndResults)
{
    using K = DialogAnswer::Kind;
    const BoxCase cases[] = {
        {0x40, "information", {"OK"}, "OK", {K::Button, "OK"}, IDOK},
        {MB_OK, "none", {"OK"}, "OK", {K::Escape, {}}, IDOK},
        {MB_ICONERROR, "error", {"OK"}, "OK", {K::Close, {}}, IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, "warning", {"OK", "Cancel"}, "OK", {K::Button, "Cancel"}, IDCANCEL},
        {MB_OKCANCEL | MB_ICONWARNING, "warning", {"OK", "Cancel"}, "OK", {K::Escape, {}}, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, "question", {"&Yes", "&No"}, "&Yes", {K::Button, "&Yes"}, IDYES},
        {MB_YESNO | MB_ICONQUESTION, "question", {"&Yes", "&No"}, "&Yes", {K::Escape, {}}, IDNO},
    };
    for (const BoxCase& c : cases) {
        // Each case gets its own responder, set up before the call because MessageBox blocks until
        // the box is answered. Its destructor reports an answer that was not used, so no answer
        // can slip into the next case.
        DialogResponder responder;
        responder.add(c.answer);
        EXPECT_EQ(app.MessageBox(QString::fromUtf8("OstivKelvoLumeno2004已在运行！！！\r请关闭"),
                                 QString::fromUtf8("提示"), c.flags),
                  c.result)
            << c.flags;
        ASSERT_EQ(responder.count(), 1);
        const DialogRecord& shown = responder.records().first();
        EXPECT_EQ(shown.caption, QString::fromUtf8("提示"));
        EXPECT_EQ(shown.text, QString::fromUtf8("OstivKelvoLumeno2004已在运行！！！\n请关闭")) << "\\r breaks the line";
        EXPECT_EQ(shown.icon, c.icon) << c.flags;
        // Both lists are sorted, so the order of the buttons is free here; their captions and the
        // default button are not.
        QStringList sorted = shown.buttons;
        sorted.sort();
        QStringList expectedSorted = c.buttons;
        expectedSorted.sort();
        EXPECT_EQ(sorted, expectedSorted) << c.flags;
        EXPECT_EQ(shown.defaultButton, c.defaultButton) << c.flags;
    }
}

// Qt's automatic text format would take the <b> for markup and drop the tags from view, so the
// text has to be handled as plain.
TEST_F(App, MessageBoxTextIsPlain)
{
    DialogResponder responder;
    responder.answer("OK");
    app.MessageBox("<<OstivKelvoLumeno>> <b>x</b>", "c", MB_OK);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.records().first().text, "<<OstivKelvoLumeno>> <b>x</b>");
}

// Qt does not support exceptions that pass through its event loop. Guarded has to catch this one
// inside the handler and turn it into an error dialog, after which the loop carries on.
TEST_F(App, AnExceptionFromAHandlerIsShownAndTheProgramRunsOn)
{
    QWidget* form = nullptr;
    app.CreateForm(form);
    DialogResponder responder;
    responder.answer("OK");
    bool before = false, after = false, laterHandler = false;
    QTimer::singleShot(0, form, [&] {
        Guarded([&] {
            before = true;
            throw Exception(QString::fromUtf8("无法打开文件"));
            after = true;  // never reached
        });
    });
    // This timer shows that events are still handled after the exception. Its Terminate is also
    // what ends Run; otherwise the watchdog would have to.
    QTimer::singleShot(50, form, [&] {
        Guarded([&] { laterHandler = true; });
        app.Terminate();
    });
    EXPECT_TRUE(runEnds());
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_TRUE(laterHandler) << "the loop went on after the exception";
    ASSERT_EQ(responder.count(), 1);
    const DialogRecord& shown = responder.records().first();
    // The caption is the application title, which the fixture sets.
    EXPECT_EQ(shown.caption, "OstivLumeno");
    EXPECT_EQ(shown.text, QString::fromUtf8("无法打开文件"));
    EXPECT_EQ(shown.icon, "error");
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

// Dialogs can also be scripted from outside a process, through environment variables naming an
// answer file and a log. The probe shows three dialogs but the file answers two, so the third must
// be logged as a problem and still not block the probe.
TEST(ScriptedDialogs, AnswerAndLogInAChildProcess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath("answers"), log = dir.filePath("dialogs.log");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One answer per line; the two different line endings must both be accepted.
    file.write("OK\r\n<Esc>\n");
    file.close();

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("OSTIV_TEST_DIALOGS", script);
    environment.insert("OSTIV_TEST_DIALOG_LOG", log);
    probe.setProcessEnvironment(environment);
    probe.start(SCRIPT_PROBE, {});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0);
    // 1 is IDOK from the message box, and 7 is mrNo, which Escape gives a question with Yes and
    // No.
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("1 7"));

    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The log holds one JSON object per line, in the order the dialogs appeared.
    const QList<QByteArray> lines = written.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject box = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(box["caption"].toString(), QString::fromUtf8("提示"));
    EXPECT_EQ(box["text"].toString(), QString::fromUtf8("第一行\n第二行"));
    EXPECT_EQ(box["icon"].toString(), "information");
    EXPECT_EQ(box["answer"].toString(), "OK");
    const QJsonObject question = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(question["caption"].toString(), "Warning");
    EXPECT_EQ(question["buttons"].toArray(), QJsonArray({"&Yes", "&No"}));
    EXPECT_EQ(question["default"].toString(), "&Yes");
    EXPECT_EQ(question["answer"].toString(), "<Esc>");
    const QJsonObject unscripted = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(unscripted["caption"].toString(), "Probe");
    EXPECT_EQ(unscripted["text"].toString(), "nobody answers this");
    EXPECT_EQ(unscripted["problem"].toString(), "no answer scripted");

    // Answers that no dialog took are logged at the end.
    QFile::remove(log);
    // The process object keeps its environment, so the same script is offered again, but "none"
    // makes the probe finish without a dialog. The old log had to go first: the whole file is
    // parsed below as a single object.
    probe.start(SCRIPT_PROBE, {"none"});
    ASSERT_TRUE(probe.waitForFinished(20000));
    QFile leftovers(log);
    ASSERT_TRUE(leftovers.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(leftovers.readAll().trimmed()).object()["unused"].toArray(),
              QJsonArray({"OK", "<Esc>"}));
}

}  // namespace
