/*
 * Expands the skin on each call and keeps no copy; an empty result from non-empty data is taken as
 * damage.
 */
#include "bsf/TbsCompressedStoredSkin.h"

#include <stdexcept>

QByteArray TbsCompressedStoredSkin::Uncompressed() const
{
    if (CompressedData.isEmpty())
        return {};
    QByteArray text = qUncompress(CompressedData);
    if (text.isEmpty())
        throw std::runtime_error("Stored skin \"" + FileName.toStdString() + "\" is damaged");
    return text;
}
