// One synchronisation run through dbsync's own window, in this process: the click on "数　据　同　步"
// as a user who has passed the registered-user check, with the product folder as the working
// directory meanwhile, every dialog answered from a script and recorded.
#pragma once

#include "vcl/DialogScript.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class TForm1;

struct SyncOutcome {
    QList<DialogRecord> dialogs;
    QStringList problems;  // dialogs the script did not fit

    bool showed(const QString& text) const;
    QString summary() const;  // the texts of the dialogs, for failure messages
};

class SyncDriver {
public:
    // The run's texts, as the message boxes show them ("\r" as a line break).
    static const QString kCompleted;
    static const QString kTablePhaseFailed;
    static const QString kBackupQuestion;
    static const QString kBackupFailed;  // followed by the backup's name
    static const QString kSourceCopyFailed;

    // The backup question is answered Yes or No, every message OK. The source copy must be in place.
    // `started` is called with the window just before the click.
    static SyncOutcome run(const std::string& productFolder, bool backup,
                           const std::function<void(TForm1&)>& started = {});
    // "选择源数据库" with `file` typed into the file dialog, every message answered OK.
    static SyncOutcome chooseSource(const std::string& productFolder, const std::string& file);
};
