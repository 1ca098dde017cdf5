/*
 * Builds a synthetic change history on disk through the storage layer. Changes gather in a list,
 * each full list becomes one numbered transaction file, and the checksum of that file goes into
 * the next, which chains them in writing order. Ids and values come from the loop counters, so
 * equal arguments give equal changes.
 */
#pragma once

#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/transaction-file.h"
#include "Platform/Foundation/decimal.h"

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace bench {

// Pads to eight digits, so 42 gives "doc00000042"; every pass derives the same id for the same
// document, which makes later passes edits of the first.
inline QString benchDocumentUid(int n)
{
    return QStringLiteral("doc%1").arg(n, 8, 10, QLatin1Char('0'));
}

// A library folder as another machine leaves it: the info file and the chain of `writer`,
// `documents` documents in `passes` passes (made; then amount and date; then notes edited),
// `linesPerTransaction` change lines to a transaction. Answers the number of transactions.
inline qint64 writeBenchLogs(const QString &folder, const QString &writer, int documents,
                             int passes, int linesPerTransaction)
{
    VqStorageSystem storage(QUrl::fromLocalFile(folder));
    storage.setFileExtension(VqStorage::defaultFileExtension.toString());
    std::optional<QString> previous = storage.writeNewInfoFile(
        QStringLiteral("bench"), QStringLiteral("creator"), std::nullopt);
    QVariantList lines;
    qint64 index = 0;
    // The checksum is taken after the write because it covers the stored file, and it must replace
    // `previous` before the next flush or the chain breaks.
    const auto flush = [&] {
        const QByteArray data = transactionData(lines, 1'700'000'000, previous, std::nullopt);
        const auto path = vqNumberedFilePath(QStringLiteral("transactions"), writer, index++,
                                             storage.fileExtension());
        storage.write(data, *path);
        previous = storage.checksum(*path);
        lines.clear();
    };
    // The list carries over between passes: 5 documents, 2 passes and 4 lines give files of 4, 4
    // and 2 changes, the second spanning both passes.
    for (int pass = 0; pass < passes; ++pass) {
        for (int n = 0; n < documents; ++n) {
            QVariantMap change {{"_id", benchDocumentUid(n)}, {"_type", "doc"}, {"_v", pass + 1}};
            if (pass == 0)
                change.insert({{"_deleted", false},
                               {"created", 1'600'000'000 + n},
                               {"title", QStringLiteral("Invoice %1").arg(n)},
                               {"notes", QStringLiteral("made")}});
            else if (pass == 1)
                change.insert(
                    {{"amount", QVariant::fromValue(platform::Decimal(n))}, {"date", 20240101}});
            else
                change.insert("notes", QStringLiteral("edited %1").arg(n));
            lines.append(change);
            if (lines.size() == linesPerTransaction)
                flush();
        }
    }
    // Stores the last, shorter batch.
    if (!lines.isEmpty())
        flush();
    return index;
}

} // namespace bench
