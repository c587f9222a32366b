// The application object of one test, with its title.
#pragma once

#include "vcl/Application.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

class AppTest : public ::testing::Test {
protected:
    AppTest() : app(argc, argv) { app.SetTitle(QStringLiteral("OstivLumeno")); }
    ~AppTest() override { app.Finish(); }

    // Runs the loop; false instead of hanging when it does not end within `seconds`.
    bool runEnds(int seconds = 5)
    {
        bool timedOut = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::quit();
        });
        watchdog.start(seconds * 1000);
        app.Run();
        return !timedOut;
    }

    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    TApplication app;
};
