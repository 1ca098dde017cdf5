/*
 * Keeps byte arrays by identifier in one process-wide hash and answers ranges of them, as raw
 * bytes or as base64 text. Writers take the shared mutex exclusively and readers share it; log
 * lines are written after the lock is released, so logging does not hold up other threads. The
 * base64 form goes through the raw one, which holds the only range check. An entry stays until it
 * is removed by its identifier, so whoever stores must also remove.
 */
#include "Javascript/data-registry.h"

#include "Libs/LoggingCommon/logger.h"

#include <limits>
#include <mutex>

DataRegistry &DataRegistry::shared()
{
    static DataRegistry registry;
    return registry;
}

void DataRegistry::store(const QByteArray &data, const QString &identifier)
{
    {
        std::lock_guard locker(m_lock);
        m_dataStore.insert(identifier, data);
    }
    vqLog().debug(
        QStringLiteral("#js Stored data object '%1' (%2 bytes)").arg(identifier).arg(data.size()));
}

std::optional<QString> DataRegistry::getChunk(const QString &identifier, qint64 offset,
                                              qint64 length)
{
    const std::optional<QByteArray> bytes = chunkBytes(identifier, offset, length);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toBase64());
}

std::optional<QByteArray> DataRegistry::chunkBytes(const QString &identifier, qint64 offset,
                                                   qint64 length)
{
    std::optional<QByteArray> chunk;
    qint64 end = 0;
    {
        std::shared_lock locker(m_lock);
        const auto found = m_dataStore.constFind(identifier);
        // The order matters: the offset is known to be non-negative before it is subtracted, and
        // the last test keeps offset + length from overflowing below. An empty entry has no valid
        // offset, while length 0 is accepted and gives an empty chunk.
        const bool valid = found != m_dataStore.cend() && offset >= 0 && offset < found->size()
            && length >= 0 && length <= std::numeric_limits<qint64>::max() - offset;
        if (valid) {
            // A range past the end is cut short: for 10 stored bytes, offset 8 and length 5 give
            // end 10, so 2 bytes.
            end = std::min<qint64>(found->size(), offset + length);
            chunk = found->mid(offset, end - offset);
        }
    }
    if (!chunk) {
        vqLogInvalidChunkRequest(identifier, QString::number(offset), QString::number(length));
        return std::nullopt;
    }
    vqLog().debug(QStringLiteral("#js Retrieved chunk from '%1': %2-%3 (%4 bytes)")
                      .arg(identifier)
                      .arg(offset)
                      .arg(end)
                      .arg(end - offset));
    return chunk;
}

std::optional<qint64> DataRegistry::size(const QString &identifier) const
{
    std::shared_lock locker(m_lock);
    const auto found = m_dataStore.constFind(identifier);
    if (found == m_dataStore.cend())
        return std::nullopt;
    return found->size();
}

void DataRegistry::remove(const QString &identifier)
{
    {
        std::lock_guard locker(m_lock);
        m_dataStore.remove(identifier);
    }
    vqLog().debug(QStringLiteral("#js Removed data object '%1'").arg(identifier));
}

void vqLogInvalidChunkRequest(const QString &identifier, const QString &offset,
                              const QString &length)
{
    vqLog().warning(QStringLiteral("#js Invalid chunk request for '%1': offset=%2, length=%3")
                        .arg(identifier, offset, length));
}
