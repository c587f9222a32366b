// The window of the skinned message dialog: Esc answers with the dialog's cancel result; any other
// close answers 0.
#pragma once

#include <QDialog>

class TbsSkinMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TbsSkinMessageForm(int escapeResult) : escapeResult_(escapeResult) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int escapeResult_;
};
