/*
 * Answers modal dialogs from a queue of scripted lines, so that a program can run with nobody at
 * the screen. An application-wide event filter notices a modal dialog being shown and, once
 * control is back in an event loop, describes it, takes the next answer and carries it out. Each
 * step is recorded in memory and, when a log path is set, appended to a file as JSON lines. A
 * dialog without a usable answer is reported and rejected, so the caller's exec() returns. Load
 * the script before the first dialog appears, because an empty queue counts as a problem.
 */
#include "vcl/DialogScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kEscape = QStringLiteral("<Esc>");
const QString kClose = QStringLiteral("<Close>");
// This and the wait marker are prefixes with a path directly behind them; the other markers must
// be the whole line.
const QString kFile = QStringLiteral("<file>");
const QString kCancel = QStringLiteral("<cancel>");
const QString kWaitForFile = QStringLiteral("<wait-file>");

QString iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information: return QStringLiteral("information");
    case QMessageBox::Warning: return QStringLiteral("warning");
    case QMessageBox::Critical: return QStringLiteral("error");
    case QMessageBox::Question: return QStringLiteral("question");
    default: return QStringLiteral("none");
    }
}

// A message box lists its own buttons. For other dialogs, buttons without text, such as icon-only
// tool buttons, are left out, since a script can name a button only by its text.
QList<QAbstractButton*> buttonsOf(QDialog* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        return box->buttons();
    QList<QAbstractButton*> shown;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(dialog) && !button->text().isEmpty())
            shown.append(button);
    return shown;
}

}  // namespace

std::optional<DialogAnswer> DialogAnswer::fromLine(const QString& line)
{
    // Blank lines, including the one after a final newline, carry no answer.
    if (line.isEmpty())
        return std::nullopt;
    if (line == kEscape)
        return DialogAnswer{Kind::Escape, {}};
    if (line == kClose)
        return DialogAnswer{Kind::Close, {}};
    if (line == kCancel)
        return DialogAnswer{Kind::CancelFile, {}};
    if (line.startsWith(kFile))
        return DialogAnswer{Kind::ChooseFile, line.mid(kFile.size())};
    if (line.startsWith(kWaitForFile))
        return DialogAnswer{Kind::WaitForFile, line.mid(kWaitForFile.size())};
    return DialogAnswer{Kind::Button, line};
}

// The inverse of fromLine(), so the log shows answers in the spelling the script uses.
QString DialogAnswer::toLine() const
{
    switch (kind) {
    case Kind::Escape: return kEscape;
    case Kind::Close: return kClose;
    case Kind::CancelFile: return kCancel;
    case Kind::ChooseFile: return kFile + value;
    case Kind::WaitForFile: return kWaitForFile + value;
    case Kind::Button: break;
    }
    return value;
}

DialogScript::DialogScript(QObject* parent) : QObject(parent)
{
    // A filter on the application object sees the events of every widget, so dialogs need not
    // register themselves.
    qApp->installEventFilter(this);
}

DialogScript::~DialogScript()
{
    // The application object may already be gone when this is destroyed.
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

void DialogScript::add(const DialogAnswer& answer)
{
    answers_.append(answer);
}

bool DialogScript::loadScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (const auto answer = DialogAnswer::fromLine(line))
            add(*answer);
    }
    return true;
}

void DialogScript::setLog(const QString& path)
{
    logPath_ = path;
}

void DialogScript::logLeftovers()
{
    if (answers_.isEmpty() || logPath_.isEmpty())
        return;
    QJsonArray unused;
    for (const DialogAnswer& answer : answers_)
        unused.append(answer.toLine());
    // Emptied so that a second call, as when the application finishes and is then destroyed, does
    // not log the same leftovers again.
    answers_.clear();
    QFile file(logPath_);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("unused"), unused}}).toJson(QJsonDocument::Compact) + '\n');
}

DialogRecord DialogScript::describe(QDialog* dialog)
{
    DialogRecord record;
    record.caption = dialog->windowTitle();
    record.icon = QStringLiteral("none");
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        record.text = box->text();
        record.icon = iconName(box->icon());
    } else {
        // A dialog that is not a message box takes part by naming its label "message" and setting
        // an "iconType" property; without them the text stays empty and the icon "none".
        if (auto* message = dialog->findChild<QLabel*>(QStringLiteral("message")))
            record.text = message->text();
        const QVariant icon = dialog->property("iconType");
        if (icon.isValid())
            record.icon = icon.toString();
    }
    for (QAbstractButton* button : buttonsOf(dialog)) {
        record.buttons.append(button->text());
        auto* push = qobject_cast<QPushButton*>(button);
        if (push != nullptr && push->isDefault() && record.defaultButton.isEmpty())
            record.defaultButton = button->text();
    }
    // A default set explicitly on the message box wins over the first default button found in the
    // loop.
    if (auto* box = qobject_cast<QMessageBox*>(dialog); box != nullptr && box->defaultButton() != nullptr)
        record.defaultButton = box->defaultButton()->text();
    return record;
}

bool DialogScript::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // The waiting list keeps a dialog that is shown twice before its timer fires from using up
        // two answers.
        if (dialog != nullptr && dialog->isWindow() && dialog->isModal() && !waiting_.contains(dialog)) {
            waiting_.append(dialog);
            QPointer<QDialog> guard(dialog);
            // Answer once the dialog's own loop runs, as a person would.
            QTimer::singleShot(0, this, [this, guard] {
                // Taken off the list before answering, so the same dialog object is answered again
                // when it is shown later.
                waiting_.removeAll(guard);
                waiting_.removeAll(nullptr);
                if (guard != nullptr && guard->isVisible())
                    respond(guard);
            });
        }
    }
    // The event is only observed, never swallowed, so the dialog still handles its own Show.
    return QObject::eventFilter(watched, event);
}

void DialogScript::respond(QDialog* dialog)
{
    // Described before answering, because the answer may change or destroy the dialog.
    const DialogRecord record = describe(dialog);
    records_.append(record);
    answer(dialog, record);
}

void DialogScript::answer(QDialog* dialog, const DialogRecord& record)
{
    if (answers_.isEmpty()) {
        const QString problem = QStringLiteral("no answer scripted");
        log(record, QString(), problem);
        fail(dialog, record, problem);
        return;
    }
    // The answer is used up even if it turns out not to fit, so the next dialog starts with the
    // following line.
    const DialogAnswer next = answers_.takeFirst();
    if (next.kind == DialogAnswer::Kind::WaitForFile) {
        // Logged now, so that whoever waits on the log knows the dialog is up and held.
        log(record, next.toLine(), QString());
        // The timer is a child of the dialog and goes away with it, which ends the polling if the
        // dialog is destroyed first.
        auto* poll = new QTimer(dialog);
        QPointer<QDialog> guard(dialog);
        connect(poll, &QTimer::timeout, this, [this, guard, poll, record, path = next.value] {
            if (!QFileInfo::exists(path))
                return;
            // Deleted later rather than at once, because this runs inside the timer's own signal.
            // The dialog then takes the next line: after "<wait-file>/tmp/go" and "OK", it is held
            // until /tmp/go exists and then OK is pressed.
            poll->deleteLater();
            if (guard != nullptr && guard->isVisible())
                answer(guard, record);
        });
        poll->start(50);
        return;
    }
    const QString problem = act(dialog, record, next);
    log(record, next.toLine(), problem);
    if (!problem.isEmpty())
        fail(dialog, record, problem);
}

void DialogScript::fail(QDialog* dialog, const DialogRecord& record, const QString& problem)
{
    if (onProblem)
        onProblem(record, problem);
    // Rejected, so that the caller's exec() returns instead of waiting for someone.
    if (dialog->isVisible())
        dialog->reject();
}

void DialogScript::afterwards(QDialog* dialog, const DialogRecord& record, std::function<void()> action)
{
    // Deferred, so that a dialog it opens is logged after this one; a dialog that stays open
    // afterwards (a file name it refused) is a problem and is rejected, never left hanging.
    QPointer<QDialog> guard(dialog);
    // The dialog is the timer's context, so the action is dropped if the dialog is destroyed
    // first. The action may also open another dialog and return only when that closes, or destroy
    // this one, hence the guard.
    QTimer::singleShot(0, dialog, [this, guard, record, action] {
        action();
        if (guard != nullptr && guard->isVisible()) {
            const QString problem = QStringLiteral("the dialog stayed open after the answer");
            log(record, QString(), problem);
            fail(guard, record, problem);
        }
    });
}

QString DialogScript::act(QDialog* dialog, const DialogRecord& record, const DialogAnswer& answer)
{
    switch (answer.kind) {
    case DialogAnswer::Kind::Button:
        for (QAbstractButton* button : buttonsOf(dialog)) {
            // The comparison is exact, so a mnemonic's ampersand belongs in the script: a button
            // with the text "&Yes" is not found by "Yes".
            if (button->text() != answer.value)
                continue;
            // click() does nothing on a disabled button, so this is reported directly with its
            // cause.
            if (!button->isEnabled())
                return QStringLiteral("button \"%1\" is disabled").arg(answer.value);
            QPointer<QAbstractButton> pressed(button);
            afterwards(dialog, record, [pressed] {
                if (pressed != nullptr)
                    pressed->click();
            });
            // Empty means no problem so far; if the dialog stays open after the click,
            // afterwards() logs that as a second entry with an empty answer.
            return {};
        }
        return QStringLiteral("no button \"%1\"").arg(answer.value);
    case DialogAnswer::Kind::Escape: {
        QWidget* target = QApplication::focusWidget();
        // The key goes to the focused widget if it lies inside this dialog, as a real key press
        // would; otherwise the dialog gets it.
        if (target == nullptr || (target != dialog && !dialog->isAncestorOf(target)))
            target = dialog;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
        return {};
    }
    case DialogAnswer::Kind::Close:
        // close() goes through the dialog's close event, as the window's close button does.
        dialog->close();
        return {};
    case DialogAnswer::Kind::ChooseFile:
    case DialogAnswer::Kind::CancelFile: {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files == nullptr)
            return QStringLiteral("not a file dialog");
        if (answer.kind == DialogAnswer::Kind::CancelFile) {
            files->reject();
            return {};
        }
        // "fileNameEdit" is the field's object name in Qt's own file dialog; a native one has no
        // such child widget.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr)
            return QStringLiteral("file dialog without a file name field");
        // A file selected in the views (the one offered from the last run) would win over the typed name.
        for (auto* view : files->findChildren<QAbstractItemView*>())
            if (view->selectionModel() != nullptr)
                view->selectionModel()->clearSelection();
        name->setFocus();
        name->setText(answer.value);
        QDialog* asDialog = files;  // accept() is protected in QFileDialog, public in QDialog
        afterwards(dialog, record, [asDialog] { asDialog->accept(); });
        return {};
    }
    case DialogAnswer::Kind::WaitForFile:
        break;  // answer() holds the dialog itself
    }
    return QStringLiteral("unknown answer");
}

void DialogScript::log(const DialogRecord& record, const QString& answer, const QString& problem)
{
    // Without a path nothing is written, though respond() has still kept the record in memory.
    if (logPath_.isEmpty())
        return;
    QJsonObject line{
        {QStringLiteral("caption"), record.caption},
        {QStringLiteral("text"), record.text},
        {QStringLiteral("icon"), record.icon},
        {QStringLiteral("buttons"), QJsonArray::fromStringList(record.buttons)},
        {QStringLiteral("default"), record.defaultButton},
        {QStringLiteral("answer"), answer},
    };
    if (!problem.isEmpty())
        line.insert(QStringLiteral("problem"), problem);
    // Opened and closed for each entry, so that another process following the log sees the line
    // while the dialog is still up.
    QFile file(logPath_);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}
