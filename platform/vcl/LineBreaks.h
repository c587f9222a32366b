// Message texts break their lines at a carriage return, as the system's message box does.
#pragma once

#include <QString>

inline QString WithLineBreaks(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
