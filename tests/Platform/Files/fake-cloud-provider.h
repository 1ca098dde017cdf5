#pragma once

#include "Platform/Files/cloud-provider.h"

#include <QHash>

// A cloud drive whose answers the test sets: download status per file, conflict versions per
// item, and a record of what was asked of it.
class FakeCloudProvider : public platform::CloudProvider
{
public:
    platform::CloudItemStatus downloadStatus(const QUrl &url) const override
    {
        return statuses.value(url);
    }
    void startDownloading(const QUrl &url) override
    {
        downloadsStarted.append(url);
        statuses[url].downloading = true;
    }
    std::optional<QUrl> currentVersionOfItem(const QUrl &url) const override
    {
        return currentVersions.value(url, url);
    }
    std::optional<QList<QUrl>> unresolvedConflictVersionsOfItem(const QUrl &url) const override
    {
        QList<QUrl> open;
        for (const QUrl &version : conflicts.value(url)) {
            if (!resolved.contains(version))
                open.append(version);
        }
        return open;
    }
    void setResolved(const QUrl &version) override { resolved.append(version); }
    void removeOtherVersionsOfItem(const QUrl &url) override
    {
        if (failRemoval)
            throw std::runtime_error("removal refused");
        QList<QUrl> &versions = conflicts[url];
        versions.removeIf([&](const QUrl &version) { return resolved.contains(version); });
    }

    QHash<QUrl, platform::CloudItemStatus> statuses;
    QHash<QUrl, QUrl> currentVersions;
    QHash<QUrl, QList<QUrl>> conflicts;
    QList<QUrl> resolved;
    QList<QUrl> downloadsStarted;
    bool failRemoval = false;
};

// Installs a provider for the life of a test and puts the Linux one back.
class CloudProviderScope
{
public:
    explicit CloudProviderScope(std::shared_ptr<platform::CloudProvider> provider)
    {
        platform::CloudProvider::setShared(std::move(provider));
    }
    ~CloudProviderScope() { platform::CloudProvider::setShared(nullptr); }
};
