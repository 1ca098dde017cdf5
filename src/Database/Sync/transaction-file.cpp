/*
 * Builds the bytes of a transaction and takes them apart again. Writing encodes the change lines
 * first, because the header placed above them holds their checksum and length. Reading finds the
 * header line, compares the rest with it and only then parses the changes one by one. The initial
 * transaction uses the same writer once its changes have been given their required fields.
 */
#include "Database/Sync/transaction-file.h"

#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/json-compatible.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/uid.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/logger.h"
#include "Settings/UserDefaults/device-id.h"

#include <QDateTime>

namespace {

constexpr char lineFeed = '\n';

// A usable value stays as it is. The replacement is computed before the call, so vqUUID() runs
// even for a change that keeps its id.
void setUnlessUsable(QVariantMap &change, const QString &key, bool usable, const QVariant &value)
{
    if (!usable)
        change.insert(key, value);
}

// The change ready for transaction 0, or nothing when it is left out.
std::optional<QVariant> initialChange(const QVariant &value, qint64 now)
{
    if (vqJSONKindOf(value) != VqJSONKind::object)
        return std::nullopt;
    QVariantMap change = value.toMap();
    const QString typeKey = QStringLiteral("_type");
    // A missing key yields an invalid QVariant, so an absent "_type" and one of another type both
    // end here.
    if (change.isEmpty() || change.value(typeKey).typeId() != QMetaType::QString) {
        vqLog().warning(QStringLiteral("Skipping change without _type: ")
                        + vqValueDescription(change));
        return std::nullopt;
    }
    const QString versionKey = QStringLiteral("_v");
    const QString idKey = QStringLiteral("_id");
    const QString deletedKey = QStringLiteral("_deleted");
    const QString createdKey = QStringLiteral("created");
    // A change holding only a "_type" leaves these four steps with "_v" 0, a new "_id", "_deleted"
    // false and "created" set to now.
    setUnlessUsable(change, versionKey,
                    vqJSONKindOf(change.value(versionKey)) == VqJSONKind::integer, qint64(0));
    setUnlessUsable(change, idKey, change.value(idKey).typeId() == QMetaType::QString, vqUUID());
    setUnlessUsable(change, deletedKey,
                    vqJSONKindOf(change.value(deletedKey)) == VqJSONKind::boolean, false);
    setUnlessUsable(change, createdKey, vqJSONIsNumber(change.value(createdKey)), now);
    const QVariant compatible = vqJSONCompatible(change);
    if (!compatible.isValid()) {
        vqLog().warning(QStringLiteral("Could not strip nils from change: ")
                        + vqValueDescription(change));
        return std::nullopt;
    }
    return compatible;
}

// A change line: the top level must be an object or an array.
QVariant parseChangeLine(QByteArrayView line, VqJSONKeys &keys)
{
    QVariant value = vqJSONParse(line, VqJSONSyntax::strict, &keys);
    const VqJSONKind kind = vqJSONKindOf(value);
    // A bare number or text is valid JSON but no change. Throwing the parser's own error type lets
    // lenient reading skip it like a syntax error.
    if (kind != VqJSONKind::object && kind != VqJSONKind::array)
        throw VqJSONError(VqJSONError::Code::invalidSyntax,
                          QStringLiteral("A change line must hold a JSON object or array"), 0);
    return value;
}

} // namespace

QByteArray transactionData(const QVariantList &changes, qint64 timestamp,
                           const std::optional<QString> &previousHash,
                           const std::optional<QString> &deviceId)
{
    QByteArray lines;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        // The separator goes before each line but the first, so none trails. An empty list leaves
        // no lines, and the data then ends with the header's line feed.
        if (i > 0)
            lines.append(lineFeed);
        lines.append(vqJSONData(changes.at(i), false));
    }
    // Checksum and length cover the joined lines, separators included: lines of 7 and 8 bytes give
    // s = 16.
    const SyncTransactionHeader header {.c = dataChecksumText(lines),
                                        .did = deviceId,
                                        .p = previousHash,
                                        .s = lines.size(),
                                        .t = timestamp,
                                        .v = 1};
    QByteArray data = vqJSONEncode(syncTransactionHeaderJson(header));
    data.append(lineFeed);
    data.append(lines);
    return data;
}

QByteArray transactionInitalChanges(const QVariantList &changes, const QString &previousHash)
{
    // Read once, so the header and every filled-in "created" carry the same second.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVariantList accepted;
    for (const QVariant &change : changes) {
        if (std::optional<QVariant> ready = initialChange(change, now))
            accepted.append(std::move(*ready));
    }
    return transactionData(accepted, now, previousHash, vqDeviceId());
}

SyncTransactionDescription transactionParse(QByteArrayView data, SyncTransactionParsing parsing)
{
    using Code = SyncTransactionError::Code;
    if (data.isEmpty())
        throw SyncTransactionError(Code::missingData);
    qsizetype headerStart = 0;
    while (headerStart < data.size() && data.at(headerStart) == lineFeed)
        ++headerStart;
    // The line feed is required even without changes, so a file cut inside its header is refused.
    // The slice after it may be empty, which is valid when "s" is 0.
    const qsizetype headerEnd = data.indexOf(lineFeed, headerStart);
    if (headerStart == data.size() || headerEnd < 0)
        throw SyncTransactionError(Code::invalidHeader);
    const QByteArrayView lines = data.sliced(headerEnd + 1);

    SyncTransactionDescription description;
    try {
        description.header
            = syncTransactionHeaderFromData(data.sliced(headerStart, headerEnd - headerStart));
    } catch (const VqJSONError &) {
        // Callers get the same error for a missing and an undecodable header, in both parsing
        // modes.
        throw SyncTransactionError(Code::invalidHeader);
    }

    // The length is tested first: it is cheap and tells a cut file from an altered one.
    if (lines.size() != description.header.s)
        description.tolerated = Code::dataCorruption;
    else if (dataChecksumText(lines) != description.header.c)
        description.tolerated = Code::invalidChecksum;
    // Strict parsing stops here, before any change line that does not fit the header is parsed.
    if (description.tolerated && parsing == SyncTransactionParsing::strict)
        throw SyncTransactionError(*description.tolerated);

    // The lines of a file repeat their keys.
    VqJSONKeys keys;
    qsizetype start = 0;
    // The lines "{}", "" and "{}" make 6 bytes: the pieces start at 0, 3 and 4, the empty one at 3
    // is passed over, and start = 7 ends the loop.
    while (start < lines.size()) {
        qsizetype end = lines.indexOf(lineFeed, start);
        if (end < 0)
            end = lines.size();
        if (end > start) {
            const QByteArrayView line = lines.sliced(start, end - start);
            if (parsing == SyncTransactionParsing::strict) {
                // Not caught here: a bad line that matches the header's checksum reaches the
                // caller as VqJSONError, not as SyncTransactionError.
                description.lines.append(parseChangeLine(line, keys));
            } else {
                try {
                    description.lines.append(parseChangeLine(line, keys));
                } catch (const VqJSONError &) {
                    // Counted so that isIntact() turns false even when length and checksum were
                    // right.
                    ++description.skippedLines;
                }
            }
        }
        start = end + 1;
    }
    return description;
}
