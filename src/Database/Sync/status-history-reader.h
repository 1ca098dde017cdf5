#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The record history of a status file ("entryTransactionHistory": uid → client id → numbers)
// holds an entry for every record of the library, so it is most of the file. Reading it through
// the general value tree costs a map and a value per entry; this reader takes it straight from
// the text in the form the status writer gives it: plain ASCII keys without escapes, integers
// without fraction or exponent.
//
// Anything else (an escape or a non-ASCII byte in a key, another kind of value, a second history
// member, a byte-order mark) gives nothing, and the caller reads the whole text the general way,
// which then decides exactly as before, errors included. A text that this reader takes is read
// to the same history as the general way would.
struct StatusHistorySplit
{
    // The text with the history's value replaced by null, for the general reader.
    QByteArray rest;
    QMap<QString, QMap<QString, QList<qint64>>> history;
};

std::optional<StatusHistorySplit> splitStatusHistory(QByteArrayView json);
