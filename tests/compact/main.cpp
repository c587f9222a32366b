// The compaction program's tests; the same executable also serves as their child processes.
#include "ProgramChild.h"
#include "vcl/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (const int childExit = runChildIfAsked(argc, argv); childExit >= 0)
        return childExit;

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);  // the handlers' default exception dialog needs it
    application.Initialize();             // the user-interface thread's COM apartment
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
