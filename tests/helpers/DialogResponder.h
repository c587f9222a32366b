// Answers the modal dialogs of an in-process test with what the test scripted, in order, and
// records what each dialog showed. A dialog nothing scripted fails the test and is rejected.
#pragma once

#include "vcl/DialogScript.h"

#include <memory>

class DialogResponder {
public:
    DialogResponder();   // needs the QApplication
    ~DialogResponder();  // answers that no dialog used fail the test
    DialogResponder(const DialogResponder&) = delete;
    DialogResponder& operator=(const DialogResponder&) = delete;

    // The button with exactly this caption ("OK", "&Yes", "确定").
    DialogResponder& answer(const QString& buttonCaption);
    DialogResponder& answerEscape();
    DialogResponder& answerClose();  // closes the dialog's window
    DialogResponder& chooseFile(const QString& path);  // types it into the file dialog, accepts
    DialogResponder& cancelFile();
    DialogResponder& add(const DialogAnswer& answer);

    const QList<DialogRecord>& records() const { return script_->records(); }
    qsizetype count() const { return records().size(); }
    qsizetype pending() const { return script_->pending().size(); }

private:
    DialogResponder& add(DialogAnswer::Kind kind, const QString& value = {});
    std::unique_ptr<DialogScript> script_;
};
