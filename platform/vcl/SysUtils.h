// The class library's string and date routines and its exception class.
#pragma once

#include <QDate>
#include <QString>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Removes leading and trailing characters of code 0 to 32, and nothing else.
QString Trim(const QString& text);

// The date in the user's short date format (the locale's).
QString DateToStr(const QDate& date);
