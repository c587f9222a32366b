// Answers modal dialogs from a script, as a person would: for tests, in-process or in a child process.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;

// What a modal dialog showed. icon: "information", "warning", "error", "question" or "none".
struct DialogRecord {
    QString caption;
    QString text;
    QString icon;
    QStringList buttons;
    QString defaultButton;
};

struct DialogAnswer {
    enum class Kind { Button, Escape, Close, ChooseFile, CancelFile, WaitForFile };
    Kind kind = Kind::Button;
    QString value;  // the button's caption, or the file's path

    // A script line: a button caption, "<Esc>", "<Close>", "<file>/path", "<cancel>" or
    // "<wait-file>/path" (holds the dialog open until that file exists, then the next answer applies).
    static std::optional<DialogAnswer> fromLine(const QString& line);
    QString toLine() const;
};

class DialogScript : public QObject {
    Q_OBJECT
public:
    // Watches every dialog of the running QApplication from now on.
    explicit DialogScript(QObject* parent = nullptr);
    ~DialogScript() override;

    void add(const DialogAnswer& answer);
    // Reads one answer per line (UTF-8); false when the file cannot be read.
    bool loadScript(const QString& path);
    // Appends one JSON line per dialog seen to `path`.
    void setLog(const QString& path);
    // Writes the answers nothing used to the log, once.
    void logLeftovers();

    const QList<DialogRecord>& records() const { return records_; }
    const QList<DialogAnswer>& pending() const { return answers_; }

    // A dialog that nothing scripted, or whose scripted answer did not fit; the dialog is then rejected.
    std::function<void(const DialogRecord&, const QString& problem)> onProblem;

    static DialogRecord describe(QDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void respond(QDialog* dialog);
    void answer(QDialog* dialog, const DialogRecord& record);
    QString act(QDialog* dialog, const DialogRecord& record, const DialogAnswer& answer);
    void fail(QDialog* dialog, const DialogRecord& record, const QString& problem);
    void afterwards(QDialog* dialog, const DialogRecord& record, std::function<void()> action);
    void log(const DialogRecord& record, const QString& answer, const QString& problem);

    QList<DialogAnswer> answers_;
    QList<DialogRecord> records_;
    QList<QPointer<QDialog>> waiting_;
    QString logPath_;
};
