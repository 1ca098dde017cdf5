#pragma once

#include "Platform/Foundation/text-range.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// Finds calendar dates in a text: numeric dates with dots, hyphens or slashes, ISO order, and
// dates with month names in several European languages (precomposed or decomposed accents),
// with four- or two-digit years. European mode reads slash dates day first, USA mode month
// first. The tables and expressions are built once and shared read-only by every thread.
class QKReceiptParserDate
{
public:
    using Block = std::function<void(const QString &text, platform::TextRange range,
                                     const QDateTime &date)>;

    // The start of each recognised day (local time), in text order; `block`, when given, sees
    // each with the range of its match in `text`. Matches that name no calendar day (31 April)
    // give nothing.
    static QList<QDateTime> findDatesInText(const QString &text, bool modeUSA,
                                            const Block &block = {});

    // The year that the two-digit year `year` (0 to 99) stands for in `currentYear`: up to one
    // year ahead counts as this century, anything later as the last one (in 2026: 27 is 2027,
    // 28 is 1928). Larger years are returned as they are.
    static int fullYear(int year, int currentYear);
};
