#include "bsf/TbsSkinButton.h"

#include "bsf/TbsSkinData.h"

TbsSkinButton::TbsSkinButton(QWidget* parent) : QPushButton(parent), DefaultFont(PackDefaultFont())
{
    setFocusPolicy(Qt::StrongFocus);
}

QFont TbsSkinButton::PackDefaultFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    return font;
}

void TbsSkinButton::SetSkinData(TbsSkinData* skinData)
{
    skinData_ = skinData;
    setFont(DefaultFont);
    const bool skinned = skinData && skinData->HasEntry(SkinDataName);
    // The skin's font, where its entry gives one, overrides DefaultFont through the style sheet.
    setStyleSheet(skinned ? skinData->Entry(SkinDataName) : QString());
    if (!skinned && DefaultWidth > 0 && DefaultHeight > 0)
        resize(DefaultWidth, DefaultHeight);
}
