/*
 * Lets the test binary play another process when argv[1] names a child; runChildIfAsked() is the
 * way in. One child opens the database and keeps it open until its stdin ends. The other runs
 * DbtrimMain() with a timer started beforehand, which waits for the main window and passes it to
 * drive() for the scripted clicks. What the run shows goes to stdout as key=value lines, followed
 * by the counts of COM shutdowns once the program has returned.
 */
#include "ProgramChild.h"

#include "DbtrimMain.h"
#include "TfrmMain.h"
#include "bsf/TbsBusinessSkinForm.h"
#include "bsf/TbsSkinButton.h"
#include "com/Com.h"
#include "jet/Jet.h"
#include "vcl/Application.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string& key, const QString& value)
{
    std::printf("%s=%s\n", key.c_str(), value.toUtf8().constData());
    // A pipe is fully buffered; flushing keeps the line even if the process dies later.
    std::fflush(stdout);
}

int holdDatabase(const char* path, const char* password)
{
    try {
        jet::Connection connection(path, password);
        std::puts("ready");
        std::fflush(stdout);
        char buffer[64];
        // The bytes are thrown away. read() gives 0 once the parent's end is closed, and until
        // then connection stays in scope and holds the database.
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot hold the database: %s\n", error.what());
        return 3;
    }
}

// Once the main window is up: reports what it shows, then acts as the user would.
void drive(const std::string& action, QPointer<QWidget>& seenForm)
{
    auto* form = frmMain;
    // A QPointer turns null when its widget is destroyed, which tells the callback in runProgram()
    // whether the window still exists.
    seenForm = form;
    say("title", Application->Title());
    say("caption", form->windowTitle());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QStringList iconSizes;
    for (const QSize& size : QApplication::windowIcon().availableSizes())
        iconSizes << QString::number(size.width());
    say("icon", iconSizes.join(u' '));
    // Horizontal and vertical distance are added: 1 and 1 still pass, 2 and 1 do not.
    say("centred", (form->frameGeometry().center() - centre).manhattanLength() <= 2 ? "1" : "0");

    if (action == "exit") {
        QTest::mouseClick(form->bsSkinButton2, Qt::LeftButton);
    } else if (action == "close") {
        QTest::mouseClick(form->bsBusinessSkinForm1->CloseButton(), Qt::LeftButton);
    } else if (action == "alt-f4") {
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form))
            say("active", "0");
        QTest::keyClick(form, Qt::Key_F4, Qt::AltModifier);
    } else if (action == "menu") {
        // The menu runs its own loop: pick its item from inside it.
        QTimer::singleShot(50, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                say("menu", "none");
                return;
            }
            for (QAction* item : menu->actions())
                say("menu", item->text() + u'|' + item->shortcut().toString());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
        });
        QTest::mouseClick(form->bsBusinessSkinForm1->SystemMenuButton(), Qt::LeftButton);
    } else if (action == "compact") {
        QTest::mouseClick(form->bsSkinButton1, Qt::LeftButton);
        // Ends the program as "exit" does, once the compaction is over.
        QTest::mouseClick(form->bsSkinButton2, Qt::LeftButton);
    }
}

int runProgram(int argc, char** argv)
{
    const std::string action = argv[2];
    if (argc > 3 && std::strcmp(argv[3], "--fail-coinit") == 0)
        com::testing::failNextCoInitialize();

    // Shows Qt argv[0] alone. QApplication keeps a reference to this count, so it must outlive the
    // object.
    int qtArgc = 1;
    QApplication qtApplication(qtArgc, argv);  // the program's application object takes this one
    QPointer<QWidget> seenForm;
    int uninitialised = 0;
    int uninitialisedWithWindow = 0;
    com::testing::onCoUninitialize([&] {
        ++uninitialised;
        if (seenForm != nullptr)
            ++uninitialisedWithWindow;
    });
    bool driven = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (driven || Application == nullptr || frmMain == nullptr || !frmMain->isVisible())
            return;
        // Set before drive(), whose dialogs and menu run event loops of their own in which the
        // timer could fire again.
        driven = true;
        poll.stop();
        drive(action, seenForm);
    });
    poll.start(10);

    const int exitCode = DbtrimMain(argc, argv);
    // The callback refers to locals of this function, so it is removed before they go.
    com::testing::onCoUninitialize({});
    say("couninitialize", QString::number(uninitialised));
    say("couninitialize_with_window", QString::number(uninitialisedWithWindow));
    return exitCode;
}

}  // namespace

int runChildIfAsked(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], kHoldDatabase) == 0)
        return holdDatabase(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], kRunProgram) == 0)
        return runProgram(argc, argv);
    return -1;
}
