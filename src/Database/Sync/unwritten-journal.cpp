/*
 * Keeps queued change batches in a line-based JSON file and recovers those that never reached the
 * storage. start() writes the header and opens the file, append() adds lines to it while it stays
 * open, and a failure in either leaves it closed, so appends are refused until the next start().
 * Recovery needs no open journal: read() decodes the file as far as it is whole, and unstored()
 * then drops the leading batches that the storage already holds. A batch's number is nowhere
 * written; it follows from the line's position.
 */
#include "Database/Sync/unwritten-journal.h"

#include "Database/Storage/storage.h"
#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

namespace {

const QString clientKey = QStringLiteral("clientId");
const QString firstIndexKey = QStringLiteral("firstIndex");

QByteArray batchLines(const QList<SyncUnwrittenTransaction> &batches)
{
    // The compact form has no line break: one batch, one line.
    QByteArray lines;
    for (const SyncUnwrittenTransaction &batch : batches)
        lines += vqJSONEncode(syncUnwrittenTransactionJson(batch)) + '\n';
    return lines;
}

} // namespace

// The parameter has been moved from by the time m_file is built, so m_file takes its name from
// m_path, which is declared and initialised before it.
VqUnwrittenJournal::VqUnwrittenJournal(QString path) : m_path(std::move(path)), m_file(m_path) { }

bool VqUnwrittenJournal::start(const QString &clientId, qint64 firstIndex,
                               const QList<SyncUnwrittenTransaction> &batches)
{
    m_file.close();
    QByteArray lines;
    try {
        // Everything is encoded before the file is opened, because opening truncates it: when
        // encoding throws, the previous contents are still on disk.
        lines = vqJSONEncode(QVariantMap {{clientKey, clientId}, {firstIndexKey, firstIndex}})
            + '\n' + batchLines(batches);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#sync The unwritten changes could not be encoded: ")
                        + QString::fromUtf8(error.what()));
        return false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Unbuffered: each write is the system's when it returns.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        vqLog().warning(QStringLiteral("#sync The unwritten changes file could not be opened: ")
                        + m_file.errorString());
        return false;
    }
    return writeLines(lines);
}

bool VqUnwrittenJournal::append(const QList<SyncUnwrittenTransaction> &batches)
{
    // Closed means never started, removed, or failed earlier. Writing on after a failure would
    // give the new batches wrong numbers.
    if (!m_file.isOpen())
        return false;
    try {
        return writeLines(batchLines(batches));
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#sync The unwritten changes could not be encoded: ")
                        + QString::fromUtf8(error.what()));
        // Nothing of them was written, but a later line would take their numbers.
        m_file.close();
        return false;
    }
}

bool VqUnwrittenJournal::writeLines(const QByteArray &lines)
{
    // A short write counts as a failure just like -1, since part of a line may already be in the
    // file.
    if (m_file.write(lines) == lines.size())
        return true;
    vqLog().warning(QStringLiteral("#sync The unwritten changes could not be kept: ")
                    + m_file.errorString());
    // A cut line ends what a reader takes; nothing may follow it.
    m_file.close();
    return false;
}

void VqUnwrittenJournal::remove()
{
    // Closed first because some systems refuse to delete an open file. Later appends fail until
    // start() is called again.
    m_file.close();
    QFile::remove(m_path);
}

std::optional<VqUnwrittenJournal::Contents> VqUnwrittenJournal::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    // The part after the last line feed was cut by a kill.
    QList<QByteArray> lines = data.left(data.lastIndexOf('\n') + 1).split('\n');
    // The kept text ends in a line feed, so the split leaves an empty last element. Header, batch
    // A and a cut batch B give header, A and "", of which the first two stay. Without any line
    // feed the list holds just the empty element and ends up empty.
    lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;
    Contents contents;
    try {
        const QVariantMap header = vqJSONDecodeObject(lines.front());
        contents.clientId = vqJSONRequiredText(header, clientKey);
        contents.firstIndex = vqJSONRequiredInteger(header, firstIndexKey);
    } catch (const std::exception &) {
        vqLog().warning(QStringLiteral("#sync The unwritten changes file has no readable header"));
        return std::nullopt;
    }
    for (qsizetype line = 1; line < lines.size(); ++line) {
        try {
            contents.batches.append(
                syncUnwrittenTransactionFromJson(vqJSONDecodeObject(lines[line])));
        } catch (const std::exception &) {
            // The parser's message may quote the line, and with it the user's texts.
            vqLog().warning(
                QStringLiteral("#sync The unwritten changes file ends damaged at line %1")
                    .arg(line + 1));
            // Batches after a damaged line are given up too, because they would move up one
            // number. With firstIndex 40 and the second batch damaged, the third would pass for 41
            // instead of 42.
            break;
        }
    }
    return contents;
}

std::optional<VqUnwrittenJournal::Contents> VqUnwrittenJournal::unstored(const QString &path,
                                                                         VqStorage *storage)
{
    std::optional<Contents> contents = read(path);
    if (!contents || !storage)
        return std::nullopt;
    // Counts the leading batches already stored. With firstIndex 40, three batches and
    // transactions 40 and 41 present, the loop stops at 2; the first two batches are removed and
    // firstIndex becomes 42. A read that throws counts as stored and the loop goes on.
    qsizetype stored = 0;
    for (; stored < contents->batches.size(); ++stored) {
        try {
            if (!storage->readTransaction(contents->clientId, contents->firstIndex + stored))
                break;
        } catch (const std::exception &) {
            // The file is there (only a whole file ever is), even where it does not open.
        }
    }
    // Also true for a file with a header and no batches, where both sides are 0.
    if (stored == contents->batches.size())
        return std::nullopt;
    contents->batches.remove(0, stored);
    contents->firstIndex += stored;
    vqLog().info(QStringLiteral("#sync %1 saved change set(s) of client %2 from number %3 "
                                "were not in the library yet")
                     .arg(contents->batches.size())
                     .arg(contents->clientId)
                     .arg(contents->firstIndex));
    return contents;
}
