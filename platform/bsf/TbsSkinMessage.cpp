/*
 * Builds a message dialog on the stack, runs it modally and returns the result code it was closed
 * with. The message type selects caption and icon, and the button set selects the buttons and the
 * answer to Esc. Content is laid out and measured first, then the dialog takes its size, the skin
 * frame is attached, and the window is centred and run.
 */
#include "bsf/TbsSkinMessage.h"

#include "bsf/TbsBusinessSkinForm.h"
#include "bsf/TbsSkinButton.h"
#include "bsf/TbsSkinData.h"
#include "bsf/TbsSkinMessageForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {
struct TypeLook {
    const char* caption;
    const char* iconType;
    QStyle::StandardPixmap icon;
};

// Information and custom messages share the look after the switch, which also serves a type
// without a case of its own.
TypeLook lookOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return {"警告", "warning", QStyle::SP_MessageBoxWarning};
    case mtError: return {"错误", "error", QStyle::SP_MessageBoxCritical};
    case mtConfirmation: return {"确认", "question", QStyle::SP_MessageBoxQuestion};
    case mtInformation:
    case mtCustom: break;
    }
    return {"信息", "information", QStyle::SP_MessageBoxInformation};
}
}  // namespace

TbsSkinMessage::TbsSkinMessage(QObject* owner)
    : QObject(owner), DefaultFont(TbsSkinButton::PackDefaultFont()), DefaultButtonFont(TbsSkinButton::PackDefaultFont())
{
}

int TbsSkinMessage::MessageDlg(const QString& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
                               int /*helpContext*/)
{
    const bool hasOk = std::find(buttons.begin(), buttons.end(), mbOK) != buttons.end();
    const bool hasCancel = std::find(buttons.begin(), buttons.end(), mbCancel) != buttons.end();
    const TypeLook look = lookOf(type);

    // Fixed before any button exists: a set with Cancel makes Esc answer mrCancel, any other set
    // mrOk.
    TbsSkinMessageForm dialog(hasCancel ? mrCancel : mrOk);
    dialog.setWindowTitle(QString::fromUtf8(look.caption));
    dialog.setProperty("iconType", QString::fromLatin1(look.iconType));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFont(DefaultFont);

    // The widgets hang below the dialog, directly or through `content`, so they are freed when it
    // leaves scope.
    auto* content = new QWidget(&dialog);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(12, 12, 12, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);

    auto* icon = new QLabel(content);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(dialog.style()->standardIcon(look.icon).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    grid->addWidget(icon, 0, 0);

    auto* message = new QLabel(text, content);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(DefaultFont);
    if (CtrlSkinData)
        message->setStyleSheet(CtrlSkinData->Entry(MessageLabelSkinDataName));
    message->setWordWrap(true);
    // Markup in the text is shown literally instead of being rendered.
    message->setTextFormat(Qt::PlainText);
    // Lines as long as the text, but no wider than half the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int width = QFontMetrics(message->font()).horizontalAdvance(text) + 4;
    // With a 1920-pixel screen the limit is 960: a text of 50 pixels gives 54, raised to 120; one
    // of 2000 is cut to 960 and wraps. The inner max keeps the upper bound from falling below 120,
    // which std::clamp requires.
    message->setFixedWidth(std::clamp(width, 120, std::max(120, screen.width() / 2)));
    grid->addWidget(message, 0, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    const auto addButton = [&](const char* caption, const char* name, int result) {
        auto* button = new TbsSkinButton(content);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromUtf8(caption));
        // Entry name and font must be set before SetSkinData, which reads both when it applies the
        // look.
        button->SkinDataName = ButtonSkinDataName;
        button->DefaultFont = DefaultButtonFont;
        button->SetSkinData(CtrlSkinData);
        button->setMinimumSize(75, 25);
        connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
        row->addWidget(button);
        return button;
    };
    // A set with neither button, such as an empty one, still gets OK, so the dialog always has a
    // button. Cancel alone gives no OK.
    if (hasOk || !hasCancel) {
        TbsSkinButton* ok = addButton("确定", "OK", mrOk);
        ok->setDefault(true);
        ok->setFocus();
    }
    if (hasCancel)
        addButton("取消", "Cancel", mrCancel);
    // This stretch matches the one before the buttons, which centres them.
    row->addStretch(1);
    grid->addLayout(row, 1, 0, 1, 2);

    content->adjustSize();
    dialog.resize(content->size());
    auto* frame = new TbsBusinessSkinForm(&dialog);
    frame->SetSkinData(SkinData);
    frame->Attach();

    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, dialog.size(),
                                              QGuiApplication::primaryScreen()->geometry());
    // Placed after the frame is attached, using the size the dialog has by then.
    dialog.move(centred.topLeft());
    return dialog.exec();
}
