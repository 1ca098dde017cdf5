/*
 * Connects a document's two stored asset URLs with named keys for observers and with files in the
 * library's folder. Reads and writes by key try the asset keys first, then the computed
 * properties, then the generated class. Both asset setters accept only asset URLs, whether called
 * directly or by key. New file data is stored in the record's own library first, and the document
 * is pointed at it only once that has succeeded.
 */
#include "Database/Assets/asset-file-path.h"
#include "Database/Assets/asset-store.h"
#include "Database/Assets/asset-url.h"
#include "Database/Schema/document-keys.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/library-of-context.h"
#include "Database/Storage/storage.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Store/managed-object-class.h"

namespace {

// Runs while the program's static objects are initialised; the constant exists only to trigger the
// registration. A change of a stored attribute then also counts as a change of the keys derived
// from it.
[[maybe_unused]] const bool dependentKeysRegistered = [] {
    auto &registry = platform::ManagedObjectClassRegistry::shared();
    const QString documentClass = QStringLiteral("DocumentSchema");
    registry.registerDependentKeys(documentClass, QStringLiteral("vqAsset"),
                                   {QStringLiteral("asset")});
    registry.registerDependentKeys(documentClass, QStringLiteral("vqAssetOriginal"),
                                   {QStringLiteral("assetOriginal")});
    for (const char *key : {"vqAssetData", "vqAssetDataLazy", "vqAssetLoadingState"})
        registry.registerDependentKeys(documentClass, QString::fromLatin1(key),
                                       {QStringLiteral("asset")});
    return true;
}();

// An absent text passes, because it clears the attribute. The prefix is compared with case and
// nothing after it is checked, so a text that passes may still fail to parse later.
bool isAssetUrlText(const std::optional<QString> &value)
{
    return !value || value->startsWith(QStringLiteral("asset:"));
}

// Takes the data as an optional so that callers can hand over a failed read directly: it ends as
// false without a log entry here, while a failed write is logged under the caller's prefix.
bool copyData(const std::optional<QByteArray> &data, const QUrl &url, const QString &failure)
{
    if (!data)
        return false;
    try {
        platform::writeFileAtomically(url.toLocalFile(), *data);
        return true;
    } catch (const std::exception &error) {
        vqLog().warning(failure + QString::fromUtf8(error.what()));
        return false;
    }
}

} // namespace

namespace {

std::optional<QString> optionalText(const QVariant &value)
{
    // An invalid or null variant has to become an absent text, since toString would turn it into
    // an empty one, which the asset setters refuse.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

QVariant variantOf(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// An empty optional means the key is unknown, while an invalid QVariant inside the optional means
// a known key without a value. The asset branches keep the two apart through variantOf.
std::optional<QVariant> DocumentSchema::customValue(QStringView key) const
{
    if (key == u"vqAsset")
        return variantOf(vqAsset());
    if (key == u"vqAssetOriginal")
        return variantOf(vqAssetOriginal());
    if (key == u"vqAssetOriginalFileExtension")
        return variantOf(vqAssetOriginalFileExtension());
    if (key == u"vqAssetData" || key == u"vqAssetDataLazy") {
        auto *self = const_cast<DocumentSchema *>(this); // loading may update the state
        // The second argument is the lazy flag: false for "vqAssetData", true for
        // "vqAssetDataLazy".
        const std::optional<QByteArray> data = self->vqAssetToData(asset(), key != u"vqAssetData");
        return data ? QVariant(*data) : QVariant();
    }
    if (key == u"vqAssetLoadingState")
        return int(vqAssetLoadingState());
    if (std::optional<QVariant> computed = vqDocumentComputedValue(*this, key))
        return computed;
    return DocumentSchemaGenerated::customValue(key);
}

// For the asset keys, true means that the key was handled here, not that the value was stored: a
// refused text or an unknown state number changes nothing and still ends the search.
bool DocumentSchema::setCustomValue(QStringView key, const QVariant &value)
{
    if (key == u"vqAsset") {
        setVqAsset(optionalText(value));
        return true;
    }
    if (key == u"vqAssetOriginal") {
        setVqAssetOriginal(optionalText(value));
        return true;
    }
    if (key == u"vqAssetLoadingState") {
        if (const auto state = vqAssetLoadingStateFromRaw(value.toInt()))
            setVqAssetLoadingState(*state);
        return true;
    }
    if (vqSetDocumentComputedValue(*this, key, value))
        return true;
    return DocumentSchemaGenerated::setCustomValue(key, value);
}

bool DocumentSchema::hasCustomKey(QStringView key) const
{
    // These are the keys customValue answers itself, so a key added there belongs here too.
    static const QStringList keys {QStringLiteral("vqAsset"),
                                   QStringLiteral("vqAssetOriginal"),
                                   QStringLiteral("vqAssetOriginalFileExtension"),
                                   QStringLiteral("vqAssetData"),
                                   QStringLiteral("vqAssetDataLazy"),
                                   QStringLiteral("vqAssetLoadingState")};
    return keys.contains(key) || vqIsDocumentComputedKey(key)
        || DocumentSchemaGenerated::hasCustomKey(key);
}

std::shared_ptr<VqStorageDocument> DocumentSchema::vqLibrary() const
{
    return vqLibraryOfContext(managedObjectContext());
}

void DocumentSchema::setVqAsset(const std::optional<QString> &value)
{
    if (!isAssetUrlText(value)) {
        // The value is present here, because an absent one passes the check above.
        vqLog().warning(QStringLiteral("Invalid vqAsset URL: ") + *value);
        return;
    }
    setAsset(value);
}

void DocumentSchema::setVqAssetOriginal(const std::optional<QString> &value)
{
    if (!isAssetUrlText(value)) {
        vqLog().warning(QStringLiteral("Invalid vqAssetOriginal URL: ") + *value);
        return;
    }
    setAssetOriginal(value);
}

std::optional<QString> DocumentSchema::vqAssetOriginalFileExtension() const
{
    const std::optional<QString> original = assetOriginal();
    const std::optional<AssetInfo> info = original ? assetInfoFromAssetUrl(original) : std::nullopt;
    if (!info)
        return QStringLiteral("bin");
    return vqFileExtensionForMimeType(info->type);
}

bool DocumentSchema::vqAssetCopyTo(const QUrl &url)
{
    return copyData(vqAssetData(), url, QStringLiteral("copyFile Error copying file (copyFile): "));
}

bool DocumentSchema::vqAssetOriginalCopyTo(const QUrl &url)
{
    // Not lazy, as in vqAssetData.
    return copyData(vqAssetToData(assetOriginal(), false), url,
                    QStringLiteral("copyOriginalFile Error copying file (copyOriginalFile): "));
}

bool DocumentSchema::vqSetAssetData(const QByteArray &data, const std::optional<QString> &name,
                                    const std::optional<QString> &type, QString *failure)
{
    QString fileName = name.value_or(QStringLiteral("unnamed"));
    // "Scan.PDF" stays as it is, "scan.jpg" becomes "scan.jpg.pdf" and a missing name gives
    // "unnamed.pdf".
    if (!fileName.toLower().endsWith(QStringLiteral(".pdf")))
        fileName += QStringLiteral(".pdf");
    const std::shared_ptr<VqStorageDocument> library = vqLibrary();
    if (!library) {
        if (failure)
            *failure = QStringLiteral("The document belongs to no open library.");
        return false;
    }
    const std::optional<QString> stored
        = vqAssetStoreInLibrary(*library, data, fileName, type, asset(), failure);
    if (!stored)
        return false;
    // Reached only after the store succeeded, so a failure leaves the document with its previous
    // asset.
    setVqAsset(stored);
    return true;
}

std::optional<QUrl> assetFileUrl(const std::shared_ptr<VqStorageDocument> &library,
                                 const std::optional<QString> &assetUrl)
{
    if (!assetUrl || assetUrl->isEmpty() || !library)
        return std::nullopt;
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    const std::shared_ptr<VqStorage> storage = library->storage();
    // Nothing is read from the file here: the path comes from the client id and index in the URL.
    // The storage is dereferenced below only when this call has given a path.
    const std::optional<QStringList> path
        = vqAssetFilePath(storage.get(), info->clientId, info->index);
    if (!path)
        return std::nullopt;
    try {
        return storage->fileUrl(*path);
    } catch (const std::exception &) {
        // A storage that cannot form the URL is treated like an asset without a path, so callers
        // have one case to handle.
        return std::nullopt;
    }
}
