// The main of dbsync's fault and crash tests. Run as "--sync-child <product folder>" the program is the child that
// the crash tests kill: one synchronisation run in dbsync's own window, "ready" before the click,
// "phase" when the table phase begins, "progress <n>" after each pair, "done" at the end; as
// "--die-in-transaction <database>" it is a DyingWriter.
#include "DyingWriter.h"
#include "FaultVfs.h"
#include "SyncDriver.h"
#include "TForm1.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

// The progress bar appears once the edition check has passed: the table phase has begun.
class TablePhaseProbe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent)
            say("phase");
        return QObject::eventFilter(watched, event);
    }
};

int runChild(int argc, char** argv, const std::string& folder)
{
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle(QStringLiteral("OstivLumeno"));
    TablePhaseProbe probe;
    const SyncOutcome outcome = SyncDriver::run(folder, false, [&probe](TForm1& form) {
        form.prs->installEventFilter(&probe);
        QObject::connect(form.prs, &QProgressBar::valueChanged, [](int value) {
            if (value > 0)
                say(("progress " + std::to_string(value)).c_str());
        });
        say("ready");
    });
    std::printf("done %s\n", outcome.showed(SyncDriver::kCompleted) ? "completed" : "failed");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No X server: a window of another program must not look like the application's main window.
    unsetenv("DISPLAY");
    if (argc == 3 && std::string(argv[1]) == "--sync-child")
        return runChild(argc, argv, argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--die-in-transaction")
        return DyingWriter::run(argv[2]);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle(QStringLiteral("OstivLumeno"));
    faults::installFaultVfs();
    return RUN_ALL_TESTS();
}
