#include "vcl/SysUtils.h"

#include <QLocale>

QString Trim(const QString& text)
{
    // Only codes 0 to 32: QString::trimmed() would also take Unicode blanks such as U+3000.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString DateToStr(const QDate& date)
{
    const QLocale locale = QLocale::system();
    return locale.toString(date, locale.dateFormat(QLocale::ShortFormat));
}
