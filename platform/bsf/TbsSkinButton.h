// A push button drawn with the skin entry SkinDataName of its skin data; without such an entry it
// keeps its plain look in DefaultFont.
#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>

class TbsSkinData;

class TbsSkinButton : public QPushButton {
    Q_OBJECT
public:
    explicit TbsSkinButton(QWidget* parent = nullptr);

    QString SkinDataName = QStringLiteral("button");
    QFont DefaultFont;
    int DefaultWidth = 0;   // the size without a skin entry; 0: the button keeps its own
    int DefaultHeight = 0;

    // Takes the look from `skinData` (none: the plain look).
    void SetSkinData(TbsSkinData* skinData);
    TbsSkinData* SkinData() const { return skinData_; }

    // The default font of the skin pack's controls: "宋体", a 12-pixel cell.
    static QFont PackDefaultFont();

private:
    TbsSkinData* skinData_ = nullptr;
};
