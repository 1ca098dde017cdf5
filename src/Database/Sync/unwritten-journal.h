#pragma once

#include "Database/Sync/sync-records.h"

#include <QFile>
#include <QList>
#include <QString>
#include <optional>

class VqStorage;

// The saved changes of this client whose transactions are not stored yet, kept in a file of
// the library's location folder (on this machine's disk), so that a save returns once its
// change is in the database and this file, while its transaction reaches the library's folder
// (often a cloud drive) later, from the writer's queue, and still survives a crash.
//
// The file is a header line naming the client and the number that its first batch gets,
// then one line per batch in the order the batches were queued. Transactions are stored in
// that order without holes, so batch k becomes transaction firstIndex + k: the client's chain
// on disk tells which batches are stored, and nothing is written back into this file when a
// transaction is. Each line is handed to the system before the append returns, so a killed
// process keeps it; like the database's commits it is not synced to the disk.
//
// Not thread-safe: the owner serialises its calls.
class VqUnwrittenJournal
{
public:
    explicit VqUnwrittenJournal(QString path);

    // Starts the file anew (making its folder): the header, then `batches`. False, logged,
    // when it could not be written; later appends then fail until a start succeeds.
    bool start(const QString &clientId, qint64 firstIndex,
               const QList<SyncUnwrittenTransaction> &batches);
    // Adds the batches after the earlier ones. False, logged, when they are not all written.
    bool append(const QList<SyncUnwrittenTransaction> &batches);
    // Closes and deletes the file.
    void remove();

    struct Contents
    {
        QString clientId;
        qint64 firstIndex = 0;
        QList<SyncUnwrittenTransaction> batches;
    };
    // The file's batches up to its first line that a kill cut or that does not decode; nothing
    // when there is no file or its header does not decode.
    static std::optional<Contents> read(const QString &path);
    // The batches of the file at `path` whose transactions `storage` does not hold: those
    // from the first number of the client's chain that is missing, which firstIndex names.
    // Nothing without a file or storage, or when every batch is stored.
    static std::optional<Contents> unstored(const QString &path, VqStorage *storage);

private:
    bool writeLines(const QByteArray &lines);

    QString m_path;
    QFile m_file;
};
