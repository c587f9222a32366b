/*
 * Rebuilds a form as a frameless window with its own caption bar above a client area holding the
 * form's former children. SetSkinData may come before or after Attach: earlier it only stores the
 * skin, later it restyles at once. Attach builds the parts and is meant to run once, when the form
 * has its final size and controls. From then on an event filter keeps caption text and colour in
 * step with the form and turns presses on the caption into window moves.
 */
#include "bsf/TbsBusinessSkinForm.h"

#include "bsf/TbsSkinButton.h"
#include "bsf/TbsSkinData.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {
// The system-menu button's glyph: three bars (the caption shows no window icon).
QIcon systemMenuGlyph(const QColor& colour)
{
    QPixmap glyph(12, 12);
    // A new pixmap has undefined contents, so it is cleared first. The bars then cover rows 2-3,
    // 5-6 and 8-9, leaving one pixel free at each side.
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    for (int y : {2, 5, 8})
        painter.fillRect(1, y, 10, 2, colour);
    return QIcon(glyph);
}

// Re-evaluates a widget's style sheet after a property its selectors test has changed.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
}  // namespace

TbsBusinessSkinForm::TbsBusinessSkinForm(QWidget* form)
    : QObject(form), DefCaptionFont(TbsSkinButton::PackDefaultFont()),
      DefMenuItemFont(TbsSkinButton::PackDefaultFont()), form_(form)
{
    DefCaptionFont.setBold(true);
    // The colours are taken from the form's palette at construction; later palette changes do not
    // reach them.
    DefCaptionColor = form->palette().color(QPalette::Active, QPalette::ButtonText);
    DefInActiveCaptionColor = form->palette().color(QPalette::Active, QPalette::Dark);
}

void TbsBusinessSkinForm::SetSkinData(TbsSkinData* skinData)
{
    skinData_ = skinData;
    // The caption bar exists only after Attach, and applySkin uses the parts without testing them.
    if (captionBar_)
        applySkin();
}

void TbsBusinessSkinForm::Attach()
{
    const QSize clientSize = form_->size();
    // Size and children are recorded before any part is created; otherwise the caption bar and
    // client area would be among the controls moved below.
    const QList<QWidget*> controls = form_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);

    // Keeps the window type but drops the other hints, then asks for no native frame.
    form_->setWindowFlags((form_->windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    form_->setProperty("bsFrame", true);
    // A subclass of QWidget paints a style sheet's background only with this attribute.
    form_->setAttribute(Qt::WA_StyledBackground);

    captionBar_ = new QWidget(form_);
    captionBar_->setObjectName(QStringLiteral("bsCaption"));
    captionBar_->setAttribute(Qt::WA_StyledBackground);
    captionBar_->setFixedHeight(kCaptionHeight);
    sysMenuButton_ = new QToolButton(captionBar_);
    sysMenuButton_->setObjectName(QStringLiteral("bsSystemMenuButton"));
    sysMenuButton_->setIcon(systemMenuGlyph(form_->palette().color(QPalette::ButtonText)));
    // Keeps the caption buttons out of the tab order, so focus stays with the form's own controls.
    sysMenuButton_->setFocusPolicy(Qt::NoFocus);
    sysMenuButton_->setAutoRaise(true);
    captionText_ = new QLabel(form_->windowTitle(), captionBar_);
    captionText_->setObjectName(QStringLiteral("bsCaptionText"));
    closeButton_ = new QToolButton(captionBar_);
    closeButton_->setObjectName(QStringLiteral("bsCloseButton"));
    closeButton_->setIcon(form_->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setAutoRaise(true);
    auto* captionLayout = new QHBoxLayout(captionBar_);
    captionLayout->setContentsMargins(2, 1, 2, 1);
    captionLayout->setSpacing(4);
    captionLayout->addWidget(sysMenuButton_);
    // The stretch of 1 gives the text all spare width and pushes the close button to the right
    // edge.
    captionLayout->addWidget(captionText_, 1);
    captionLayout->addWidget(closeButton_);

    clientArea_ = new QWidget(form_);
    clientArea_->setObjectName(QStringLiteral("bsClientArea"));
    clientArea_->setAttribute(Qt::WA_StyledBackground);
    clientArea_->setFixedSize(clientSize);
    for (QWidget* control : controls) {
        // A child not yet shown also reports itself hidden, so the second test picks out those
        // hidden by an explicit call. Only these stay hidden.
        const bool hidden = control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide);
        const QPoint position = control->pos();
        // Changing the parent hides the widget and moves it to the origin, hence the saved
        // position and the show below.
        control->setParent(clientArea_);
        control->move(position);
        if (!hidden)
            control->show();
    }

    auto* frameLayout = new QVBoxLayout(form_);
    frameLayout->setContentsMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(captionBar_);
    frameLayout->addWidget(clientArea_);
    // Frame and caption are added around the client area: a form of 300 by 200 becomes 306 by 228,
    // from 200 + 22 + 2 * 3.
    form_->setFixedSize(clientSize.width() + 2 * kFrameWidth,
                        clientSize.height() + kCaptionHeight + 2 * kFrameWidth);

    systemMenu_ = new QMenu(form_);
    systemMenu_->setObjectName(QStringLiteral("bsSystemMenu"));
    closeAction_ = new QAction(QStringLiteral("关闭(&C)"), form_);
    closeAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    systemMenu_->addAction(closeAction_);
    form_->addAction(closeAction_);  // Alt+F4 works in the window, not only in the open menu

    connect(closeAction_, &QAction::triggered, form_, &QWidget::close);
    connect(closeButton_, &QToolButton::clicked, form_, &QWidget::close);
    connect(sysMenuButton_, &QToolButton::clicked, this, &TbsBusinessSkinForm::openSystemMenu);

    form_->installEventFilter(this);
    captionBar_->installEventFilter(this);
    // The label is watched as well as the bar, so the window can also be dragged by its caption
    // text. The filters are installed once the label exists, because eventFilter uses it untested.
    captionText_->installEventFilter(this);
    applySkin();
}

void TbsBusinessSkinForm::applySkin()
{
    // No skin data and a missing entry both give an empty string, so one test for emptiness covers
    // the two cases.
    const auto entry = [this](const char* name) {
        return skinData_ ? skinData_->Entry(QString::fromLatin1(name)) : QString();
    };
    const QString frame = entry("frame");
    const QString caption = entry("caption");
    const QString client = entry("form");
    const QString menu = entry("menu");

    // Without an entry the part keeps the plain look, from the palette.
    form_->setStyleSheet(frame);
    form_->setBackgroundRole(QPalette::Dark);
    form_->setAutoFillBackground(frame.isEmpty());
    captionBar_->setStyleSheet(caption);
    captionBar_->setBackgroundRole(QPalette::Button);
    captionBar_->setAutoFillBackground(caption.isEmpty());
    clientArea_->setStyleSheet(client);
    clientArea_->setBackgroundRole(QPalette::Window);
    clientArea_->setAutoFillBackground(client.isEmpty());

    systemMenu_->setFont(DefMenuItemFont);
    // An item height of 20 gives a minimum of 16 pixels in the fallback sheet; a skin's menu entry
    // replaces that sheet entirely.
    systemMenu_->setStyleSheet(
        menu.isEmpty() ? QStringLiteral("QMenu::item { min-height: %1px; padding: 0px 24px; }").arg(DefMenuItemHeight - 4)
                       : menu);
    captionText_->setFont(DefCaptionFont);
    // Runs last, so that the caption's state is evaluated against the style sheets just set.
    showActive(form_->isActiveWindow());
}

void TbsBusinessSkinForm::showActive(bool active)
{
    QPalette palette = captionText_->palette();
    palette.setColor(QPalette::WindowText, active ? DefCaptionColor : DefInActiveCaptionColor);
    captionText_->setPalette(palette);
    // Style sheet selectors can test this property, but Qt does not re-evaluate them when it
    // changes. Both widgets are repolished, since a rule for the text may depend on the bar around
    // it.
    captionBar_->setProperty("active", active);
    repolish(captionBar_);
    repolish(captionText_);
}

void TbsBusinessSkinForm::openSystemMenu()
{
    // Opens the menu directly under the button and returns only when it has closed.
    systemMenu_->exec(sysMenuButton_->mapToGlobal(QPoint(0, sysMenuButton_->height())));
}

bool TbsBusinessSkinForm::eventFilter(QObject* watched, QEvent* event)
{
    // Title and activation changes are only observed: they fall through to the base call, so the
    // form still receives them.
    if (watched == form_) {
        if (event->type() == QEvent::WindowTitleChange)
            captionText_->setText(form_->windowTitle());
        else if (event->type() == QEvent::ActivationChange)
            showActive(form_->isActiveWindow());
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Dragging the caption moves the window; it has nothing to maximise or roll up.
        auto* press = static_cast<QMouseEvent*>(event);
        // The window handle is null until the native window exists. The system takes over the
        // drag, and the press is consumed.
        if (press->button() == Qt::LeftButton && form_->windowHandle()) {
            form_->windowHandle()->startSystemMove();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // Consumed so that a double click on the caption has no further effect.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
