/*
 * Keeps a dictionary in memory that starts as the defaults overlaid with the property list found
 * at the location. Setters change the dictionary and mark it dirty; synchronize() hands dirty data
 * to flush(), which writes the complete dictionary and clears the mark. One recursive mutex guards
 * the dictionary and the mark, and it is released while the change signals go out. The URL is
 * fixed at construction, and an empty one means that the store has no file.
 */
#include "Database/Schema/folvara-settings.h"

#include "Platform/Archive/property-list.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/bookmark.h"
#include "Platform/Files/file-io.h"
#include "Platform/Foundation/error.h"
#include "Platform/Foundation/qeb-log.h"

#include <QFileInfo>

namespace {

// Turns each accepted kind of location into a file URL. Everything else, including a URL that is
// not local and a bookmark that fails to resolve, gives an empty URL and so a store without a
// file.
QUrl fileUrlOf(const QVariant &location)
{
    switch (location.typeId()) {
    case QMetaType::QUrl: {
        const QUrl url = location.toUrl();
        return url.isLocalFile() ? url : QUrl();
    }
    case QMetaType::QByteArray: {
        const QByteArray bookmark = location.toByteArray();
        try {
            return platform::urlByResolvingBookmarkData(bookmark);
        } catch (const platform::Error &error) {
            platform::QebLog::sharedObject().logLevelFormat(
                3, __FILE__, __func__, __LINE__, std::nullopt,
                QStringLiteral("vqFileURL bookmark extraction for %@ failed: %@"),
                QString::fromLatin1(bookmark.toHex()), error.message());
            return {};
        }
    }
    case QMetaType::QString: {
        const QString path = location.toString();
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }
    default:
        return {};
    }
}

// The dictionary stored at the URL, or nothing when there is none to read.
QVariantMap storedDictionary(const QUrl &url)
{
    if (url.isEmpty())
        return {};
    const QString path = url.toLocalFile();
    const platform::PropertyListLimits limits;
    const QFileInfo info(path);
    // The size is checked before reading, so that an oversized file is never loaded into memory.
    if (!info.isFile() || info.size() > limits.maxBytes)
        return {};
    try {
        const QVariant plist = platform::propertyListFromData(platform::readFile(path), limits);
        return plist.typeId() == QMetaType::QVariantMap ? plist.toMap() : QVariantMap();
    } catch (const platform::Error &) {
        return {};
    }
}

} // namespace

QKFolvaraSettings::QKFolvaraSettings(const QVariant &location, const QVariantMap &defaults,
                                     QObject *parent)
    : QObject(parent), m_url(fileUrlOf(location)), m_data(defaults)
{
    // Stored entries win over defaults: defaults a=1, b=2 and a file with b=3 give a=1, b=3. The
    // store stays clean, so defaults alone do not cause a write.
    m_data.insert(storedDictionary(m_url));
}

QKFolvaraSettings::~QKFolvaraSettings()
{
    // synchronize() logs a platform::Error, whereas calling flush() here would let it escape from
    // the destructor.
    synchronize();
}

QVariantMap QKFolvaraSettings::data() const
{
    const QMutexLocker lock(&m_mutex);
    return m_data;
}

// Sends no change signals, unlike setObjectForKeyedSubscript(), so observers do not hear of a
// replaced dictionary.
void QKFolvaraSettings::setData(const QVariantMap &data)
{
    const QMutexLocker lock(&m_mutex);
    if (data == m_data)
        return;
    m_data = data;
    m_dirty = true;
}

QVariant QKFolvaraSettings::objectForKeyedSubscript(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_data.value(key);
}

void QKFolvaraSettings::setObjectForKeyedSubscript(const QVariant &value, const QString &key)
{
    // Must be called with the lock held. Validity is compared as well as the value, because an
    // invalid value stands for an absent key: removing a key that is not there counts as no
    // change.
    const auto holds = [&] {
        const QVariant current = m_data.value(key);
        return current.isValid() == value.isValid() && current == value;
    };
    {
        const QMutexLocker lock(&m_mutex);
        if (holds())
            return;
    }
    // The signals go out without the lock: an observer may wait for a thread that reads the
    // settings.
    Q_EMIT valueWillChange(key);
    {
        const QMutexLocker lock(&m_mutex);
        if (value.isValid())
            m_data.insert(key, value);
        else
            m_data.remove(key);
        m_dirty = true;
    }
    Q_EMIT valueDidChange(key);
}

QVariant QKFolvaraSettings::valueForUndefinedKey(const QString &key) const
{
    return objectForKeyedSubscript(key);
}

bool QKFolvaraSettings::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    setObjectForKeyedSubscript(value, key);
    // Writes earlier pending changes too, and answers true without writing when the value was
    // already held and nothing else is pending.
    return synchronize();
}

void QKFolvaraSettings::flush()
{
    // synchronize() calls this with the lock already held, which is why the mutex has to be
    // recursive.
    const QMutexLocker lock(&m_mutex);
    if (!m_url.isEmpty()) {
        const QByteArray bytes
            = platform::dataFromPropertyList(m_data, platform::PropertyListFormat::xml);
        platform::writeFileAtomically(m_url.toLocalFile(), bytes);
    }
    // Reached only when nothing above has thrown, so a failed write leaves the mark set and a
    // later synchronize() tries again.
    m_dirty = false;
}

bool QKFolvaraSettings::synchronize()
{
    const QMutexLocker lock(&m_mutex);
    if (!m_dirty)
        return true;
    try {
        flush();
        return true;
    } catch (const platform::Error &error) {
        platform::QebLog::sharedObject().logLevelFormat(
            2, __FILE__, __func__, __LINE__, std::nullopt,
            QStringLiteral("Writing the settings file %@ failed: %@"), m_url.toLocalFile(),
            error.message());
        return false;
    }
}

bool QKFolvaraSettings::isDirty() const
{
    const QMutexLocker lock(&m_mutex);
    return m_dirty;
}
