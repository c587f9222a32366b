/*
 * Handles Esc without modifiers itself, because QDialog would reject with 0; other keys go on to
 * QDialog.
 */
#include "bsf/TbsSkinMessageForm.h"

#include <QKeyEvent>

void TbsSkinMessageForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(escapeResult_);
        return;
    }
    QDialog::keyPressEvent(event);
}
