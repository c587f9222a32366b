// One of the real programs in a product folder, as its own process on an X server, driven as a person
// would: clicks and typing through the X server (xdotool), dialogs answered from a script
// (OSTIV_TEST_DIALOGS), each dialog read back from its log (OSTIV_TEST_DIALOG_LOG, a JSON object a line).
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

class ProgramProcess {
public:
    // `program` (the built one) is copied into `productFolder`, its working directory, at each start;
    // `work` holds the script and the log; `display` is the X server to run on.
    ProgramProcess(const QString& program, const QString& productFolder, const QString& work, const QString& display);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    QStringList& answers() { return answers_; }            // scripted dialog answers, in order
    QProcessEnvironment& environment() { return environment_; }
    // As the unprivileged user (see UnprivilegedUser.h): the product folder and `work` must be open to it.
    void runAsNobody() { nobody_ = true; }

    bool start();
    // Waits for the main window to be shown and activates it; false on a time-out.
    bool waitForWindow();
    void click(int x, int y);        // in the window's client area
    void type(const QString& text);  // into the control with the focus
    bool closeWindow();              // the close box, through the window manager
    // Waits until `count` dialogs have been answered, then a little for the answer to take effect;
    // false on a time-out or when the program ended before.
    bool waitForDialogs(int count);
    // Waits for the end of the program; its exit code, or nothing when it did not end by itself.
    std::optional<int> waitForExit(int milliseconds = 30000);

    QList<QJsonObject> dialogs() const;  // the log, one object per dialog (and one for unused answers)
    QString output();                    // what the program wrote so far

protected:
    QString xdotool(const QStringList& arguments);  // its output
    const QString& window() const { return window_; }
    const QString& work() const { return work_; }

private:
    QString program_;
    QString folder_;
    QString work_;
    QString display_;
    QStringList answers_;
    QProcessEnvironment environment_;
    QProcess process_;
    QString window_;
    QString output_;
    bool nobody_ = false;
};
