#pragma once

#include "Database/Assets/asset-loading-state.h"
#include "Generated/Schema/document-schema-generated.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class VqStorageDocument;

// One document of the library: a receipt, an invoice or another business document.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class DocumentSchema : public DocumentSchemaGenerated
{
public:
    // Forget cached contact or category titles (title-cache.h), so that the next lookup
    // reads the record again: one uid (nothing given: no effect), or all of both kinds.
    static void invalidateContactTitleCacheWithUid(const std::optional<QString> &uid);
    static void invalidateCategoryTitleCacheWithUid(const std::optional<QString> &uid);
    static void invalidateAllTitleCaches();

    // The library whose database holds this record, or none. Its files are always looked up
    // there, whichever library is current.
    std::shared_ptr<VqStorageDocument> vqLibrary() const;

    // Assets (document-schema-assets.cpp). Observers of vqAsset and vqAssetOriginal are told
    // of every change of "asset" and "assetOriginal".

    // The asset URL texts as stored. The setters store nothing (clearing the attribute) or a
    // text beginning with "asset:"; any other text is refused with a warning and the attribute
    // keeps its value.
    std::optional<QString> vqAsset() const { return asset(); }
    void setVqAsset(const std::optional<QString> &value);
    std::optional<QString> vqAssetOriginal() const { return assetOriginal(); }
    void setVqAssetOriginal(const std::optional<QString> &value);
    // The file-name extension of the original file's type; "bin" without an original or for one
    // whose URL does not parse, none when the type has no known extension.
    std::optional<QString> vqAssetOriginalFileExtension() const;

    // The document's checked file data (asset-loading.cpp): from the library's asset cache, or
    // read from its folder and returned only when it matches the URL's checksum. Defects are
    // user warnings.
    std::optional<QByteArray> vqAssetToData(const std::optional<QString> &assetUrl, bool lazy);
    std::optional<QByteArray> vqAssetData() { return vqAssetToData(asset(), false); }
    // Lazy: a file that the cloud drive has not brought yet gives nothing at once; its download
    // is started and watched, and observers of "asset" hear when it has arrived.
    std::optional<QByteArray> vqAssetDataLazy() { return vqAssetToData(asset(), true); }

    // The loading state of the document's asset; none without an asset. Setting it without an
    // asset does nothing.
    VqAssetLoadingState vqAssetLoadingState() const;
    void setVqAssetLoadingState(VqAssetLoadingState state);

    // True when the file is not yet current: its download is then started (unless running),
    // the state is loading and the file is watched.
    bool checkAndStartICloudDownload(const QUrl &fileUrl, const QString &assetUrl);
    void startDownloadWatcher(const QUrl &fileUrl, const QString &assetUrl);
    void checkDownloadComplete(const QUrl &fileUrl, const QString &assetUrl);

    // Writes the checked data of the document's file (or of its original) to the URL
    // atomically. False when there is no checked data (nothing is written) or when the write
    // fails (with a warning; the target keeps what it held).
    bool vqAssetCopyTo(const QUrl &url);
    bool vqAssetOriginalCopyTo(const QUrl &url);

    // The asset properties by key, for observers and bindings.
    std::optional<QVariant> customValue(QStringView key) const override;
    bool setCustomValue(QStringView key, const QVariant &value) override;
    bool hasCustomKey(QStringView key) const override;

    // Stores the bytes as the document's file, named `name` ("unnamed" when none) with ".pdf"
    // appended unless it already ends so in any case, and sets vqAsset to the stored URL.
    // Without the record's library, or when storing fails, the document is left unchanged.
    void vqSetAssetData(const QByteArray &data, const std::optional<QString> &name,
                        const std::optional<QString> &type);
};

// The file URL of an asset in the given library's folder, whether or not a file is there; none
// for no or an unparsable text, no library or storage, or a negative number.
std::optional<QUrl> assetFileUrl(const std::shared_ptr<VqStorageDocument> &library,
                                 const std::optional<QString> &assetUrl);
