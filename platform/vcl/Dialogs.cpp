#include "vcl/Dialogs.h"

#include "vcl/Application.h"
#include "vcl/LineBreaks.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace {

QString applicationTitle()
{
    return Application != nullptr ? Application->Title() : QCoreApplication::applicationName();
}

struct ButtonKind {
    TMsgDlgBtn button;
    const char* caption;
    QMessageBox::ButtonRole role;
    int result;
};

// The class library's order of buttons, whatever order the caller lists them in.
constexpr ButtonKind kButtons[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
    {mbAbort, "&Abort", QMessageBox::RejectRole, mrAbort},
    {mbRetry, "&Retry", QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, "&Ignore", QMessageBox::AcceptRole, mrIgnore},
};

// "description|pattern|..." as Qt's "description (pattern)" entries; ";" separates patterns.
QStringList nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // A last piece without a pattern is dropped: "Text|*.txt;*.log|All" yields only "Text (*.txt
    // *.log)", and an empty filter yields no entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns));
    }
    return filters;
}

}  // namespace

void ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), WithLineBreaks(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // The class library's caption, not Qt's, which follows the system's language.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

int MessageDlg(const QString& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons, int /*helpContext*/)
{
    // Both arrays are indexed by TMsgDlgType, so their order must follow the enum; mtCustom lies
    // past their end and is kept away by the custom test.
    static const QString captions[] = {QStringLiteral("Warning"), QStringLiteral("Error"),
                                       QStringLiteral("Information"), QStringLiteral("Confirmation")};
    static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                              QMessageBox::Question};
    const bool custom = type == mtCustom;
    QMessageBox box(custom ? QMessageBox::NoIcon : icons[type], custom ? applicationTitle() : captions[type],
                    WithLineBreaks(text));
    box.setTextFormat(Qt::PlainText);

    auto has = [&](TMsgDlgBtn button) { return std::find(buttons.begin(), buttons.end(), button) != buttons.end(); };
    std::vector<std::pair<QAbstractButton*, int>> results;
    QPushButton* first = nullptr;
    QPushButton* cancel = nullptr;
    for (const ButtonKind& kind : kButtons) {
        if (!has(kind.button))
            continue;
        QPushButton* button = box.addButton(QString::fromLatin1(kind.caption), kind.role);
        results.emplace_back(button, kind.result);
        if (first == nullptr)
            first = button;
        // No stands in for Cancel only when Cancel was not asked for: Yes and No give mrNo on Esc,
        // while Yes, No and Cancel give mrCancel.
        if (kind.button == mbCancel || (kind.button == mbNo && !has(mbCancel)))
            cancel = button;
    }
    if (first == nullptr) {
        first = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        results.emplace_back(first, mrOk);
    }
    box.setDefaultButton(first);
    box.setEscapeButton(cancel);
    box.exec();
    for (const auto& [button, result] : results)
        if (box.clickedButton() == button)
            return result;
    return mrCancel;
}

bool TOpenDialog::Execute(QWidget* parent)
{
    const QString workingDirectory = QDir::currentPath();
    QFileDialog dialog(parent);
    // Qt's own dialog is a widget tree inside the process, which event filters can reach.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = nameFilters(Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!FileName.isEmpty()) {
        const QFileInfo previous(FileName);
        dialog.setDirectory(previous.absolutePath());
        dialog.selectFile(previous.fileName());
    }
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // A cancelled run keeps the old FileName to offer next time.
    if (chosen)
        FileName = dialog.selectedFiles().first();
    if (Options & ofNoChangeDir)
        QDir::setCurrent(workingDirectory);
    return chosen;
}
