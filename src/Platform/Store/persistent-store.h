#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace platform {

// Option keys of PersistentStoreCoordinator::addPersistentStore(). With both set (as the
// library's stack does), a store written by an older model is migrated in place where that is
// possible (store-schema.h); without them such a store fails with migrationFailed.
namespace store_options {
inline constexpr char migratePersistentStoresAutomatically[]
    = "MigratePersistentStoresAutomatically";
inline constexpr char inferMappingModelAutomatically[] = "InferMappingModelAutomatically";
} // namespace store_options

// One store attached to a coordinator: its type, the file it lives in and its lasting
// identifier. The data operations are the store implementation's; callers only name stores.
class PersistentStore
{
public:
    static constexpr char sqliteType[] = "SQLite";

    virtual ~PersistentStore() = default;
    PersistentStore(const PersistentStore &) = delete;
    PersistentStore &operator=(const PersistentStore &) = delete;

    const QString &type() const { return m_type; }
    const QUrl &url() const { return m_url; }
    // Made when the file is created and kept in it; object ids of the store carry it.
    const QString &identifier() const { return m_identifier; }
    const QVariantMap &options() const { return m_options; }

protected:
    PersistentStore(QString type, QUrl url, QString identifier, QVariantMap options)
        : m_type(std::move(type)), m_url(std::move(url)), m_identifier(std::move(identifier)),
          m_options(std::move(options))
    { }

private:
    QString m_type;
    QUrl m_url;
    QString m_identifier;
    QVariantMap m_options;
};

} // namespace platform
