// The main of dbtrim's fault and crash tests. Run as
//   "--compact-child <database> <temporary folder>": the child that the crash tests kill; one
//     compaction through dbtrim's own CompactAndRepair, "ready" before it, "done <result>" after;
//   "--hold-child <database>": opens the database with its password, says "ready" and waits to be killed;
//   "--die-in-transaction <database>": a DyingWriter.
#include "CompactScene.h"
#include "DyingWriter.h"
#include "FaultVfs.h"
#include "TfrmMain.h"
#include "jet/Jet.h"
#include "vcl/Application.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string& line)
{
    std::puts(line.c_str());
    std::fflush(stdout);
}

int compactChild(int argc, char** argv, const std::string& database, const std::string& temp)
{
    ::setenv("TMPDIR", temp.c_str(), 1);
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    TfrmMain form;
    say("ready");
    const bool compacted = form.CompactAndRepair(database, CompactScene::password());
    say(compacted ? "done true" : "done false");
    return 0;
}

int holdChild(const std::string& database)
{
    jet::Connection connection(database, CompactScene::password());
    say("ready");
    for (;;)
        ::pause();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    unsetenv("DISPLAY");
    if (argc == 4 && std::string(argv[1]) == "--compact-child")
        return compactChild(argc, argv, argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--hold-child")
        return holdChild(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--die-in-transaction")
        return DyingWriter::run(argv[2]);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    application.Initialize();  // the user-interface thread's COM apartment, JRO.JetEngine registered
    faults::installFaultVfs();
    return RUN_ALL_TESTS();
}
