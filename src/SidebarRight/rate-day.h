#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The day texts that name a rate table in requests and cache files: "yyyy-MM-dd" of the local
// calendar day, so that a document dated shortly after local midnight asks for its own day's
// rates and not for the previous UTC day's.

QString rateDayText(const QDateTime &date);
// The start of the local day that `dayText` names; nothing for any other text, so that a
// day text is always safe as a file name.
std::optional<QDateTime> rateDayStart(const QString &dayText);
