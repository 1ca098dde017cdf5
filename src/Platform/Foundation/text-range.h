#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// A range of a text in UTF-16 code units, as the platform's text APIs report them.
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The platform's range notation: "{location, length}".
QString textRangeString(TextRange range);

} // namespace platform
