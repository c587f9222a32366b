/*
 * Splits a skin description into sections and keeps the text of each as a style sheet under the
 * section's name. A stored skin is uncompressed first and then takes the same path as plain text.
 * Each load starts from an empty map, so nothing of the former skin remains.
 */
#include "bsf/TbsSkinData.h"

#include "bsf/TbsCompressedStoredSkin.h"

#include <QStringList>

void TbsSkinData::SetCompressedStoredSkin(TbsCompressedStoredSkin* storedSkin)
{
    storedSkin_ = storedSkin;
    LoadFromText(storedSkin ? storedSkin->Uncompressed() : QByteArray());
}

void TbsSkinData::LoadFromText(const QByteArray& text)
{
    entries_.clear();
    QString section;
    QStringList body;
    // Runs at each header and once after the last line. Text before the first header and sections
    // with only blank lines are dropped; a repeated name replaces the earlier entry.
    const auto flush = [&] {
        const QString sheet = body.join(u'\n').trimmed();
        if (!section.isEmpty() && !sheet.isEmpty())
            entries_.insert(section, sheet);
        body.clear();
    };
    for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            flush();
            // Names are stored in lower case, "[ Button ]" as "button", so lookups must ask in
            // lower case.
            section = trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
            continue;
        }
        body.append(line);
    }
    flush();
}
