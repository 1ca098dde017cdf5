#pragma once

#include <QString>
#include <optional>

// The library's duplicate cache as sync sees it: sync tells it which document holds which stored
// file as local and remote changes set, change and delete documents' asset URLs. The cache
// (Database/Assets/duplicate-cache.h) implements it. Safe on any thread.
class VqDuplicateFiles
{
public:
    virtual ~VqDuplicateFiles() = default;

    // Registers the file an asset URL names under the uid.
    virtual void setDuplicate(const std::optional<QString> &assetUrl, const QString &uid) = 0;
    // A document's asset URL changed from the previous to the new one.
    virtual void updateDuplicate(const QString &uid, const std::optional<QString> &assetUrl,
                                 const std::optional<QString> &previousAssetUrl)
        = 0;
    // Every file the uid holds goes.
    virtual void removeDuplicates(const QString &uid) = 0;
};
