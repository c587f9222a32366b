// The real dbsync program in a product folder of its own, driven as a person would: clicks and typing
// through the X server (xdotool), dialogs answered from a script, each dialog read back from its log.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

class DbsyncProcess {
public:
    // `productFolder` gets a copy of the program; `display` is the X server to run on.
    DbsyncProcess(const QString& productFolder, const QString& display);
    ~DbsyncProcess();

    QStringList& answers() { return answers_; }            // scripted dialog answers, in order
    QProcessEnvironment& environment() { return environment_; }
    void runAsNobody() { nobody_ = true; }                // uid and gid 65534

    bool start();
    // Waits for the main window to be shown; false on a time-out.
    bool waitForWindow();
    void click(int x, int y);        // in the window's client area
    void type(const QString& text);  // into the control with the focus
    void closeWindow();              // the close box, through the window manager
    // Waits until `count` dialogs have been answered, then a little for the answer to take effect.
    bool waitForDialogs(int count);
    // Waits for the end of the program; its exit code, or nothing when it did not end by itself.
    std::optional<int> waitForExit(int milliseconds = 30000);

    QList<QJsonObject> dialogs() const;  // the log, one object per dialog (and one for unused answers)
    QString output() const { return output_; }

private:
    void xdotool(const QStringList& arguments);
    QString folder_;
    QString display_;
    QString work_;  // the script and the log
    QStringList answers_;
    QProcessEnvironment environment_;
    QProcess process_;
    QString window_;
    QString output_;
    bool nobody_ = false;
};
