#include "Database/Assets/asset-store.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/library-of-context.h"

std::shared_ptr<VqStorageDocument> DocumentSchema::vqLibrary() const
{
    return vqLibraryOfContext(managedObjectContext());
}

void DocumentSchema::vqSetAssetData(const QByteArray &data, const std::optional<QString> &name,
                                    const std::optional<QString> &type)
{
    QString fileName = name.value_or(QStringLiteral("unnamed"));
    if (!fileName.toLower().endsWith(QStringLiteral(".pdf")))
        fileName += QStringLiteral(".pdf");
    const std::shared_ptr<VqStorageDocument> library = vqLibrary();
    if (!library)
        return;
    if (const std::optional<QString> stored
        = vqAssetStoreInLibrary(*library, data, fileName, type, asset()))
        setAsset(stored);
}
