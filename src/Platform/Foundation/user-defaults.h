#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class QSettings;

namespace platform {

// The application's defaults. A key's effective value is the value stored for it (kept in the
// application's settings file through QSettings), else the value registered for it in this
// process (the registration domain, never written to disk), else the reader's fallback.
//
// Any thread may read and write. valueChanged is emitted, on the writing thread and after the
// store's lock is released, whenever a key's effective value changes (a write, a removal, or a
// registration for a key without a stored value). Stored values are written to the file from
// the event loop of the store's thread, at synchronize() and when the store is destroyed.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The application's own store, over the settings file of the application's organisation
    // and name; first use must come after the application object has set them.
    static UserDefaults &standard();

    // A store over a settings file of its own (tools and tests).
    explicit UserDefaults(const QString &fileName, QObject *parent = nullptr);
    ~UserDefaults() override;

    // Adds to the registration domain; a later registration of a key replaces the earlier one.
    void registerDefaults(const QVariantMap &defaults);

    // The effective value; invalid when there is none.
    QVariant object(const QString &key) const;
    // Texts as they are, numbers as their plain text (Booleans "1" and "0"); none otherwise.
    std::optional<QString> string(const QString &key) const;
    // Booleans and numbers as their truth; a text is true when it starts (after blanks) with
    // Y, y, T, t, or a number whose first significant digit is 1 to 9. False otherwise.
    bool boolValue(const QString &key) const;
    // Numbers truncated toward zero, Booleans as 0 or 1, texts by their leading integer; 0
    // otherwise.
    qint64 integer(const QString &key) const;
    // Numbers, Booleans as 0 or 1, texts by their leading number ("." separator); 0 otherwise.
    double doubleValue(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    // An array whose elements are all texts; none otherwise.
    std::optional<QStringList> stringArray(const QString &key) const;
    std::optional<QVariantMap> dictionary(const QString &key) const;
    // Every registered and stored key with its effective value.
    QVariantMap dictionaryRepresentation() const;

    // Stores the value; an invalid value removes the key. Values the settings file cannot hold
    // (see storableUserDefaultsValue) are logged and not stored. Empty keys are ignored.
    void set(const QString &key, const QVariant &value);
    void removeObject(const QString &key);
    // Writes pending changes and reads those of other processes; false when the file could not
    // be read or written.
    bool synchronize();

    QString fileName() const;

    // The conversions of the typed readers, for values already read.
    static std::optional<QString> stringFromValue(const QVariant &value);
    static bool boolFromValue(const QVariant &value);
    static qint64 integerFromValue(const QVariant &value);
    static double doubleFromValue(const QVariant &value);

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    class SettingsFile;

    QVariant effectiveValue(const QString &key) const; // m_lock held

    mutable QMutex m_lock;
    SettingsFile *m_settings; // a child; used only under m_lock
    QVariantMap m_registered; // guarded by m_lock
};

} // namespace platform
