// The real dbtrim program in a product folder, as its own process on an X server: its compaction
// button clicked through the X server (xdotool), its dialogs answered from a script and read back
// from their log, its window closed through the window manager.
#pragma once

#include "ProgramProcess.h"

class DbtrimProcess : private ProgramProcess {
public:
    // `productFolder` gets a copy of the program and is its working directory; `work` holds the
    // script, the log and its temporary folder.
    DbtrimProcess(const QString& productFolder, const QString& work, const QString& display);

    // One whole run: started, its compaction confirmed, its outcome answered, closed; its dialogs. Fails
    // the test where the program does not start, answer or end, or leaves a file in its temporary folder.
    static QList<QJsonObject> compactOnce(const QString& productFolder, const QString& work, const QString& display);

    bool start(const QStringList& answers);
    using ProgramProcess::waitForWindow;   // false on a time-out
    void clickCompact();
    using ProgramProcess::waitForDialogs;  // false on a time-out or when the program ended before
    using ProgramProcess::closeWindow;
    using ProgramProcess::waitForExit;     // its exit code, nothing when it did not end by itself

    using ProgramProcess::dialogs;
    using ProgramProcess::output;
    QString temporaryFolder() const { return work() + QStringLiteral("/tmp"); }
};
