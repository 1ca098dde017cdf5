#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <shared_mutex>

// The bytes that scripts read in chunks through their data objects
// (JavascriptApi::createNativeDataObject), by identifier, shared by every context and thread.
// A write is seen by every read issued after it.
class DataRegistry
{
public:
    static DataRegistry &shared();

    // Stores the bytes under the identifier, replacing what was stored there.
    void store(const QByteArray &data, const QString &identifier);
    // The stored bytes from `offset`, at most `length` of them, as standard base64 text. None
    // for an identifier that is not stored, an offset outside the bytes, a negative length or
    // a range beyond the integer range (each logged).
    std::optional<QString> getChunk(const QString &identifier, qint64 offset, qint64 length);
    // The same range as bytes.
    std::optional<QByteArray> chunkBytes(const QString &identifier, qint64 offset, qint64 length);
    std::optional<qint64> size(const QString &identifier) const;
    // Removing an identifier that is not stored only logs.
    void remove(const QString &identifier);

    DataRegistry() = default;

private:
    // A lock of the standard library: Qt's read-write lock locks inside Qt's own library, where
    // the thread sanitizer sees none of it.
    mutable std::shared_mutex m_lock;
    QHash<QString, QByteArray> m_dataStore;
};

// The warning of a chunk request that cannot be answered.
void vqLogInvalidChunkRequest(const QString &identifier, const QString &offset,
                              const QString &length);
