// The skinned message dialog: a caption by type ("警告", "错误", "确认", else "信息"), the type's standard icon
// left of the text, and the buttons "确定" and "取消" centred in one row, drawn with the skin.
#pragma once

#include "vcl/Dialogs.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <initializer_list>

class TbsSkinData;

class TbsSkinMessage : public QObject {
    Q_OBJECT
public:
    explicit TbsSkinMessage(QObject* owner);

    TbsSkinData* SkinData = nullptr;      // the dialog's frame and caption
    TbsSkinData* CtrlSkinData = nullptr;  // its buttons and its text
    QString ButtonSkinDataName = QStringLiteral("button");
    QString MessageLabelSkinDataName = QStringLiteral("stdlabel");
    QFont DefaultFont;
    QFont DefaultButtonFont;

    // Modal for the whole application, centred on the screen; returns when the user has closed it:
    // mrOk (1) for OK, mrCancel (2) for Cancel; Esc answers Cancel where the set holds it, else OK;
    // any other close gives mrNone. OK is the default button. Buttons other than OK and Cancel are
    // not offered by this dialog and are left out.
    int MessageDlg(const QString& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
                   int helpContext);
};
