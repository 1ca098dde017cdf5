#pragma once

#include <QMutex>
#include <QObject>
#include <QUrl>
#include <QVariant>

// A small key-value store over one property-list file: first-generation libraries kept their
// options this way in "Settings.plist", and the migration reads them through it. Values are
// property-list values (see Platform/Archive/property-list.h). Changes stay in memory until
// synchronize(), a key-value coding write or the destruction of the store writes them. All
// members are safe on any thread; the change signals are sent on the thread that made the
// change, without the store's lock (an observer may read the store or wait for a thread that
// does), so observers on other threads connect with Qt::DirectConnection.
class QKFolvaraSettings : public QObject
{
    Q_OBJECT

public:
    // `location` is a file URL, bookmark data of a file, a path, or anything else for a store
    // that lives only in memory. Entries of a property-list dictionary at the location replace
    // the defaults of the same key; a missing, unreadable or non-dictionary file is ignored.
    explicit QKFolvaraSettings(const QVariant &location = {}, const QVariantMap &defaults = {},
                               QObject *parent = nullptr);
    // Writes pending changes; a failure is logged.
    ~QKFolvaraSettings() override;

    QVariantMap data() const;
    // Replacing the dictionary with a different one counts as a change to be written.
    void setData(const QVariantMap &data);

    QVariant objectForKeyedSubscript(const QString &key) const;
    // A null value removes the key. Setting the value a key already holds changes nothing.
    void setObjectForKeyedSubscript(const QVariant &value, const QString &key);

    QVariant valueForUndefinedKey(const QString &key) const;
    // Sets the value and writes at once; answers synchronize()'s result.
    bool setValueForUndefinedKey(const QVariant &value, const QString &key);

    // Writes the dictionary to the file as an XML property list, atomically. Throws
    // platform::Error when that fails; the store then stays dirty, so the changes are not
    // taken for written. Without a file there is nothing to write.
    void flush();
    // Writes when there are changes. Answers false, and logs, when the write failed.
    bool synchronize();

    bool isDirty() const;
    QUrl url() const { return m_url; }

Q_SIGNALS:
    void valueWillChange(const QString &key);
    void valueDidChange(const QString &key);

private:
    mutable QRecursiveMutex m_mutex;
    const QUrl m_url;
    QVariantMap m_data;
    bool m_dirty = false;
};
