#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

// What every database context of one open library reaches through the library's main context:
// the library's default currency and its tag cache. One per open library, made with it.
//
// Each member takes its lock for its own work only, so no lock is ever held across a store
// call; finding or making a tag is serialised by the root context's queue instead
// (vqGetOrCreateTagUID). Any thread.
class AppWorkspace
{
public:
    AppWorkspace() = default;
    AppWorkspace(const AppWorkspace &) = delete;
    AppWorkspace &operator=(const AppWorkspace &) = delete;

    // "USD" until the first sync of the library set it from the library's settings; a reader
    // always sees the old or the new code whole.
    QString defaultCurrency() const;
    void setDefaultCurrency(const QString &code);

    // The tag cache, from tag text to tag uid; empty at every opening.
    std::optional<QString> cachedTag(const QString &text) const;
    void cacheTag(const QString &text, const QString &uid);
    void removeCachedTag(const QString &text);
    void clearTagCache();

private:
    mutable std::mutex m_currencyLock;
    QString m_defaultCurrency = QStringLiteral("USD");
    mutable std::mutex m_tagCacheLock;
    QHash<QString, QString> m_tagCache;
};

// The library's workspace, found in the user info of the root of the context's parent chain;
// nothing (with a warning) when that holds none. Child contexts carry no workspace of their own.
std::shared_ptr<AppWorkspace> vqWorkspace(const platform::ManagedObjectContext &moc);
// Stores the workspace on the root context; a child context is passed over with a warning.
void vqSetWorkspace(platform::ManagedObjectContext &moc, std::shared_ptr<AppWorkspace> workspace);
