#pragma once

#include <QString>
#include <QVariant>
#include <ostream>

// Readable GoogleTest messages for Qt values.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
