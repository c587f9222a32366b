#include "vcl/SkinData.h"

#include <QFile>
#include <QWidget>

void TSkinData::Apply(QWidget* form, const QString& resourcePath, const QString& formSheet)
{
    if (form == nullptr)
        return;
    QString sheet;
    QFile skin(resourcePath);
    if (Active && skin.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(skin.readAll());
    if (sheet.trimmed().isEmpty())
        sheet.clear();
    if (!formSheet.isEmpty())
        sheet = sheet.isEmpty() ? formSheet : formSheet + QLatin1Char('\n') + sheet;
    // Once only: setting a form's sheet a second time loses the form's font family in its controls.
    if (!sheet.isEmpty())
        form->setStyleSheet(sheet);
}
