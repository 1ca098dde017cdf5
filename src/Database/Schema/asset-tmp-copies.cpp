/*
 * Works out where the temporary copy of a document's file or original belongs and, on request,
 * makes that copy. The four public functions differ in two choices, which asset and whether
 * anything may be created, and pass them to shared helpers. copyUrl joins the asset's folder and
 * copyName's file name; copyToTmpFolder adds the actual copying.
 */
#include "Database/Schema/asset-tmp-copies.h"

#include "Database/Assets/asset-store.h"
#include "Database/Assets/asset-url.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/files.h"

namespace {

enum class Copied { file, original };

// Only the last component of the torso is used, so a slash in it cannot add a subfolder:
// "Bills/Rent" gives "Rent.pdf" for the file. For the original, the extension comes from the MIME
// type in its asset URL.
QString copyName(const DocumentSchema &document, Copied which)
{
    const QString torso = document.promisedFileNameTorso();
    const QString stem = vqGetLastPathComponent(torso).value_or(torso);
    if (which == Copied::file)
        return stem + QStringLiteral(".pdf");
    const std::optional<AssetInfo> original = assetInfoFromAssetUrl(document.vqAssetOriginal());
    return stem + QLatin1Char('.')
        + (original ? vqSafeFileExtensionForMimeType(original->type) : QStringLiteral("bin"));
}

// The folder depends on the asset's client id and index, the file name on the document. With
// createFolder false the folder's URL is only computed.
std::optional<QUrl> copyUrl(VqStorageDocument &library, const DocumentSchema &document,
                            Copied which, bool createFolder)
{
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(
        which == Copied::file ? document.vqAsset() : document.vqAssetOriginal());
    if (!info)
        return std::nullopt;
    const std::optional<QUrl> folder = createFolder
        ? createTmpAssetFolder(library, info->clientId, info->index)
        : tmpAssetFolderUrl(library, info->clientId, info->index);
    if (!folder)
        return std::nullopt;
    return QUrl::fromLocalFile(folder->toLocalFile() + QLatin1Char('/')
                               + copyName(document, which));
}

std::optional<QUrl> copyToTmpFolder(VqStorageDocument &library, DocumentSchema &document,
                                    Copied which)
{
    const std::optional<QUrl> file = copyUrl(library, document, which, true);
    // An existing copy is found by name alone. If the document's promised name has changed since,
    // the new name is not found and a further copy is made beside the old one.
    if (!file || vqIsExistingFile(*file))
        return file;
    const bool copied = which == Copied::file ? document.vqAssetCopyTo(*file)
                                              : document.vqAssetOriginalCopyTo(*file);
    if (!copied)
        return std::nullopt;
    return file;
}

} // namespace

std::optional<QUrl> vqAssetCopyToTmpFolder(VqStorageDocument &library, DocumentSchema &document)
{
    return copyToTmpFolder(library, document, Copied::file);
}

std::optional<QUrl> vqAssetOriginalCopyToTmpFolder(VqStorageDocument &library,
                                                   DocumentSchema &document)
{
    return copyToTmpFolder(library, document, Copied::original);
}

std::optional<QUrl> vqAssetPromisedFileUrl(VqStorageDocument &library,
                                           const DocumentSchema &document)
{
    return copyUrl(library, document, Copied::file, false);
}

std::optional<QUrl> vqAssetOriginalPromisedFileUrl(VqStorageDocument &library,
                                                   const DocumentSchema &document)
{
    return copyUrl(library, document, Copied::original, false);
}
