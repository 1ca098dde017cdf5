#pragma once

#include "Database/Sync/sync-records.h"
#include "Database/Sync/transaction-error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariantList>
#include <optional>

// The plain bytes of one transaction of a client: a header line (SyncTransactionHeader as JSON
// with sorted keys), one line feed, and the change lines, one compact JSON object per changed
// record, joined by line feeds with none after the last. Sealing and placing the file belong to
// the storage. All functions are stateless and safe on any thread.

// The transaction of `changes` (change objects, in the order they are written): every change is
// written with vqJSONString, absent values as null; the header carries the checksum text and
// byte count of the change lines, "t" = timestamp, "v" = 1, and "p" and "did" when given.
// Throws VqJSONError when the header cannot be encoded.
QByteArray transactionData(const QVariantList &changes, qint64 timestamp,
                           const std::optional<QString> &previousHash,
                           const std::optional<QString> &deviceId);

// Transaction 0 of a new library, of its initial records: changes that are no object are
// dropped, those without a text "_type" dropped with a warning; "_v" becomes 0 unless it is an
// integer, a missing "_id" a new uid, "_deleted" false unless a Boolean and "created" the
// current time unless a number; absent values are dropped. The device id and the time are this
// machine's. `previousHash` is the checksum text of the new library's info file.
QByteArray transactionInitalChanges(const QVariantList &changes, const QString &previousHash);

// Whether parsing holds the change lines to the header. Remote reading parses strictly, so that
// a damaged or forged file ends the chain. Readers that want what can still be had (the
// history view, a full copy, the integrity check) parse leniently and learn from the result
// what was tolerated.
enum class SyncTransactionParsing { strict, lenient };

struct SyncTransactionDescription
{
    SyncTransactionHeader header {};
    QVariantList lines {}; // the parsed change lines in file order
    // Lenient parsing only: dataCorruption or invalidChecksum when the change lines do not
    // match the header's "s" or "c" (the error strict parsing would have thrown), and the
    // number of non-empty change lines left out because they are not JSON. A strict parse
    // always leaves these empty.
    std::optional<SyncTransactionError::Code> tolerated {};
    qsizetype skippedLines = 0;

    // Nothing was tolerated: the file is whole.
    bool isIntact() const { return !tolerated && skippedLines == 0; }
};

// Splits and checks the bytes of one transaction, in this order: no bytes throws missingData;
// leading line feeds are skipped; no header line, or one without a following line feed,
// throws invalidHeader (also leniently), as does a header that does not decode. Strictly, a
// change-lines length other than "s" throws dataCorruption, then a checksum other than "c"
// throws invalidChecksum. The change lines are split at line feeds, empty pieces dropped; each
// must be a JSON object or array: strictly the first that is not throws VqJSONError, leniently
// it is skipped. Hostile input of any size or nesting ends in one of these errors.
SyncTransactionDescription transactionParse(QByteArrayView data,
                                            SyncTransactionParsing parsing
                                            = SyncTransactionParsing::strict);
