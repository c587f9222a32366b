/*
 * Reads the style sheet in full before touching the form, so an unreadable or blank one changes
 * nothing.
 */
#include "vcl/SkinData.h"

#include <QFile>
#include <QWidget>

void TSkinData::Apply(QWidget* form, const QString& resourcePath)
{
    if (!Active || form == nullptr)
        return;
    QFile skin(resourcePath);
    if (!skin.open(QIODevice::ReadOnly))
        return;
    const QString sheet = QString::fromUtf8(skin.readAll());
    if (!sheet.trimmed().isEmpty())
        form->setStyleSheet(sheet);
}
