#pragma once
// GoogleTest prints Qt texts as text in failure messages, not as lists of code units.

#include <ostream>

#include <QString>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
