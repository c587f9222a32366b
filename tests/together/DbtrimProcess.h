// The real dbtrim program in a product folder, as its own process on an X server: its compaction
// button clicked through the X server (xdotool), its dialogs answered from a script and read back
// from their log, its window closed as the window manager asks.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

class DbtrimProcess {
public:
    // `productFolder` gets a copy of the program and is its working directory; `work` holds the
    // script, the log and its temporary folder.
    DbtrimProcess(const QString& productFolder, const QString& work, const QString& display);
    ~DbtrimProcess();

    bool start(const QStringList& answers);
    bool waitForWindow();  // false on a time-out
    void clickCompact();
    bool waitForDialogs(int count);  // false on a time-out or when the program ended before
    bool closeWindow();  // on the X server that DISPLAY names
    std::optional<int> waitForExit();  // its exit code, nothing when it did not end by itself

    QList<QJsonObject> dialogs() const;
    QString temporaryFolder() const { return work_ + QStringLiteral("/tmp"); }
    QString output() { return output_ += QString::fromUtf8(process_.readAll()); }

private:
    QString xdotool(const QStringList& arguments);  // its output
    QString folder_;
    QString work_;
    QString display_;
    QProcess process_;
    QString window_;
    QString output_;
};
