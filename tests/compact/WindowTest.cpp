// The main window as built from its form resource, with the stored skin and with an empty one.
#include "TfrmMain.h"
#include "bsf/TbsBusinessSkinForm.h"
#include "bsf/TbsCompressedStoredSkin.h"
#include "bsf/TbsSkinButton.h"
#include "bsf/TbsSkinData.h"
#include "bsf/TbsSkinMessage.h"

#include "Workspace.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Expected in two places: as the window's title and in the label of the drawn caption bar.
const QString kTitle = QStringLiteral("压缩OstivKelvoLumeno数据库");
const QString kNote = QStringLiteral(
    "如果您用的是WIN98系统，这个数据库压缩与修复要经常操作，这要看您操作的数据量，如果您用的是98以上系统，那您可以几个月用一次。");

// Stored builds the form with its default skin; Empty passes an empty byte array instead, after
// which the skin data must report itself empty.
enum class Skin { Stored, Empty };

// Runs every TEST_P once per skin, each time on a newly built form.
class WindowTest : public ::testing::TestWithParam<Skin> {
protected:
    // Also called by hand where a test needs another window. The new form is built before the
    // assignment destroys the old one, so both exist for a moment.
    void SetUp() override
    {
        form = GetParam() == Skin::Stored ? std::make_unique<TfrmMain>() : std::make_unique<TfrmMain>(QByteArray());
    }

    // Needed before any check of focus or keys: without an active window
    // QApplication::focusWidget() is null.
    void showActive()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    std::unique_ptr<TfrmMain> form;
};

TEST_P(WindowTest, ShowsItsComponentsAndTextsInTheirPlaces)
{
    EXPECT_EQ(form->windowTitle(), kTitle);
    ASSERT_NE(form->bsBusinessSkinForm1, nullptr);
    ASSERT_NE(form->bsSkinData1, nullptr);
    ASSERT_NE(form->bsCompressedStoredSkin1, nullptr);
    ASSERT_NE(form->SkinMessage, nullptr);
    // These compare addresses: the components must be wired to the form's own objects, not to
    // equal copies.
    EXPECT_EQ(form->bsSkinData1->CompressedStoredSkin(), form->bsCompressedStoredSkin1);
    EXPECT_EQ(form->bsCompressedStoredSkin1->FileName, "skin.ini");
    EXPECT_EQ(form->SkinMessage->SkinData, form->bsSkinData1);
    EXPECT_EQ(form->SkinMessage->CtrlSkinData, form->bsSkinData1);
    EXPECT_EQ(form->SkinMessage->ButtonSkinDataName, "button");
    EXPECT_EQ(form->SkinMessage->MessageLabelSkinDataName, "stdlabel");

    QWidget* client = form->bsBusinessSkinForm1->ClientArea();
    ASSERT_NE(client, nullptr);
    // The client area without frame and caption bar; the window's full size is checked in the next
    // test.
    EXPECT_EQ(client->size(), QSize(344, 98));
    // Creation order of the visible components.
    const QList<QWidget*> children = client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Guards the indexing below and also shows that no further widget lies directly in the client
    // area.
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[0], form->Label1);
    EXPECT_EQ(children[1], form->bsSkinButton1);
    EXPECT_EQ(children[2], form->bsSkinButton2);

    EXPECT_EQ(form->Label1->text(), kNote);
    // 312 x 36, taller only where the font in place of the form's needs more room for its lines.
    EXPECT_EQ(form->Label1->pos(), QPoint(16, 8));
    EXPECT_EQ(form->Label1->width(), 312);
    EXPECT_GE(form->Label1->height(), 36);
    EXPECT_GE(form->Label1->height(), form->Label1->heightForWidth(312));
    // The label may grow, but not into the buttons: from y = 8 a height of 36 ends at 43, and with
    // the buttons at 64 the greatest height that passes is 56.
    EXPECT_LT(form->Label1->geometry().bottom(), form->bsSkinButton1->y());
    EXPECT_TRUE(form->Label1->wordWrap());
    EXPECT_EQ(form->Label1->palette().color(QPalette::WindowText), QColor(128, 0, 128));
    EXPECT_FALSE(form->Label1->autoFillBackground());
    EXPECT_EQ(form->Label1->focusPolicy(), Qt::NoFocus);
    // The note is longer than one line of 312 pixels and wraps within them.
    const QFontMetrics metrics(form->Label1->font());
    EXPECT_GT(metrics.horizontalAdvance(kNote), 312);
    EXPECT_GT(form->Label1->heightForWidth(312), metrics.height());

    EXPECT_EQ(form->bsSkinButton1->text(), "压缩修复数据库");
    // The first button covers x 8 to 216 and the second starts at 224, which leaves 7 pixels
    // between them. The second ends at 338, inside the client width of 344.
    EXPECT_EQ(form->bsSkinButton1->geometry(), QRect(8, 64, 209, 25));
    EXPECT_EQ(form->bsSkinButton2->text(), "退出");
    EXPECT_EQ(form->bsSkinButton2->geometry(), QRect(224, 64, 115, 25));
    for (TbsSkinButton* button : {form->bsSkinButton1, form->bsSkinButton2}) {
        EXPECT_EQ(button->SkinDataName, "button");
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
        EXPECT_FALSE(button->isCheckable());
        EXPECT_FALSE(button->autoRepeat());
        EXPECT_TRUE(button->icon().isNull());
        // With a skin the look comes from the style sheet, which must be the skin's own entry.
        // Without one the style sheet must stay empty, and the button's font is what counts.
        if (GetParam() == Skin::Stored) {
            EXPECT_FALSE(button->styleSheet().isEmpty());
            EXPECT_EQ(button->styleSheet(), form->bsSkinData1->Entry("button"));
        } else {
            EXPECT_TRUE(button->styleSheet().isEmpty());
            EXPECT_EQ(button->font().family(), "宋体");
            EXPECT_EQ(button->font().pixelSize(), 12);
        }
    }
    EXPECT_EQ(form->bsSkinData1->Empty(), GetParam() == Skin::Empty);
}

TEST_P(WindowTest, CaptionBarOffersOnlyTheSystemMenuAndCloseAndTheWindowKeepsItsSize)
{
    // Frameless means that the window manager draws no title bar, so the title and the buttons
    // must come from the form's own caption bar.
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    // The frame counts on both sides, the caption once. With a frame of 4 and a caption of 20, for
    // example, 344 x 98 would become 352 x 126.
    EXPECT_EQ(form->size(), QSize(344 + 2 * TbsBusinessSkinForm::kFrameWidth,
                                  98 + TbsBusinessSkinForm::kCaptionHeight + 2 * TbsBusinessSkinForm::kFrameWidth));
    QWidget* caption = form->bsBusinessSkinForm1->CaptionBar();
    const QList<QAbstractButton*> buttons = caption->findChildren<QAbstractButton*>();
    // The search goes through all levels below the caption bar, so two buttons, both accounted for
    // below, leave no room for minimize or maximize.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons.contains(form->bsBusinessSkinForm1->SystemMenuButton()));
    EXPECT_TRUE(buttons.contains(form->bsBusinessSkinForm1->CloseButton()));
    EXPECT_EQ(caption->findChild<QLabel*>("bsCaptionText")->text(), kTitle);

    showActive();
    const QSize before = form->size();
    // A double click on a caption commonly maximizes a window; here it must change neither state
    // nor size.
    QTest::mouseDClick(caption->findChild<QLabel*>("bsCaptionText"), Qt::LeftButton);
    EXPECT_FALSE(form->isMaximized());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(form->size(), before);
    EXPECT_TRUE(form->isVisible());
}

TEST_P(WindowTest, TabMovesBetweenTheTwoButtonsOnly)
{
    showActive();
    // The first button has the focus as soon as the window is active, without a key press.
    EXPECT_EQ(QApplication::focusWidget(), form->bsSkinButton1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->bsSkinButton2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Coming back after two steps shows that neither the label nor the caption bar's buttons are
    // tab stops.
    EXPECT_EQ(QApplication::focusWidget(), form->bsSkinButton1);
}

TEST_P(WindowTest, SystemMenuHoldsOnlyCloseWhichClosesTheWindow)
{
    showActive();
    QStringList items;
    // Armed before the click because the items are read as soon as the click returns: the menu has
    // to be open, read and answered during it. The delay gives the menu time to appear.
    QTimer::singleShot(50, [&items] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a menu the list stays empty, and the comparison after the click reports it.
        if (menu == nullptr)
            return;
        for (QAction* action : menu->actions())
            items << action->text() + u'|' + action->shortcut().toString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
    });
    QTest::mouseClick(form->bsBusinessSkinForm1->SystemMenuButton(), Qt::LeftButton);
    // Text and shortcut are joined into one string, so this single comparison covers the number of
    // items, the caption and the key.
    EXPECT_EQ(items, QStringList{"关闭(&C)|Alt+F4"});
    EXPECT_FALSE(form->isVisible());
}

// Each way of closing the window the user has, besides the system menu.
TEST_P(WindowTest, ExitButtonCloseButtonAndAltF4CloseTheWindow)
{
    // The form is a parameter, not a capture, because the loop replaces it for each way.
    const std::vector<std::pair<const char*, std::function<void(TfrmMain&)>>> ways{
        {"exit button", [](TfrmMain& f) { QTest::mouseClick(f.bsSkinButton2, Qt::LeftButton); }},
        {"close button", [](TfrmMain& f) { QTest::mouseClick(f.bsBusinessSkinForm1->CloseButton(), Qt::LeftButton); }},
        {"Alt+F4", [](TfrmMain& f) { QTest::keyClick(&f, Qt::Key_F4, Qt::AltModifier); }},
    };
    for (const auto& [name, act] : ways) {
        SCOPED_TRACE(name);
        // Each way needs an open window and the one before has closed its own. The first round
        // replaces the form that the framework had already built.
        SetUp();
        showActive();
        act(*form);
        // The form object must outlive its closing: it is still read here, and the unique_ptr
        // frees it.
        EXPECT_FALSE(form->isVisible());
    }
}

// The lambda gives readable endings, so that a failure is listed under StoredSkin or EmptySkin,
// not under an index.
INSTANTIATE_TEST_SUITE_P(Skins, WindowTest, ::testing::Values(Skin::Stored, Skin::Empty),
                         [](const auto& info) { return info.param == Skin::Stored ? "StoredSkin" : "EmptySkin"; });

TEST(StoredSkin, IsTheSkinDescriptionCompressedWithEveryEntry)
{
    QFile resource(":/skins/compact.skin");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    TbsCompressedStoredSkin stored(nullptr);
    stored.CompressedData = resource.readAll();
    // Compared with the source file in full, so a resource that no longer matches its source fails
    // here.
    EXPECT_EQ(stored.Uncompressed().toStdString(), Workspace::readFile(OSTIV_SKIN_SOURCE));

    TbsSkinData skin(nullptr);
    skin.SetCompressedStoredSkin(&stored);
    // Includes "button" and "stdlabel", the entries that the message dialog is set to use.
    for (const char* entry : {"frame", "caption", "form", "button", "stdlabel", "menu"})
        EXPECT_TRUE(skin.HasEntry(entry)) << entry;

    // Comes last because it overwrites the good data. Data that cannot be uncompressed must throw,
    // not give an empty or partial skin.
    stored.CompressedData = "not compressed";
    EXPECT_THROW(stored.Uncompressed(), std::runtime_error);
}

}  // namespace
