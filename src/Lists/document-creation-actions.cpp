#include "Lists/document-creation-actions.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Import/document-json-form.h"
#include "Import/document-json-reader.h"
#include "Library/qk-folvara-library.h"
#include "Library/qk-library-actions.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "TreeObjects/qk-tree-object.h"

std::optional<QString>
QKDocumentCreationActions::newEntry(QKDocumentListActionHost &host,
                                    const std::shared_ptr<QKTreeObject> &node)
{
    const std::shared_ptr<QKFolvaraLibrary> library = host.library();
    if (!library)
        return std::nullopt;
    auto *destination = dynamic_cast<QKDragDestinationTreeObject *>(node.get());
    const bool assigns = destination
        && (node->kind() == QKTreeObject::Kind::category
            || node->kind() == QKTreeObject::Kind::contact
            || node->kind() == QKTreeObject::Kind::tag);
    return QKLibraryActions::newEntry(*library, [&](DocumentSchema &document) {
        // The node's own drop rule, as if the new document had been dropped on it: a new entry
        // made in a tag node is listed there.
        if (assigns)
            destination->applyToDocument(document, false);
    });
}

std::optional<QString> QKDocumentCreationActions::duplicate(QKDocumentListActionHost &host)
{
    const QKDocumentListActionHost::Documents selected = host.selectedDocuments();
    const std::shared_ptr<QKFolvaraLibrary> library = host.library();
    const std::shared_ptr<platform::ManagedObjectContext> main
        = library ? QKLibraryActions::safeMOC(*library) : nullptr;
    if (selected.empty() || !main)
        return std::nullopt;
    QList<QVariantMap> forms;
    for (const auto &document : selected) {
        QVariantMap form = toJSONObject(*document);
        // A copy starts unconfirmed, so that revision safety never locks it half-filled.
        form.remove(DocumentJSONKey::isConfirmed);
        forms.append(form);
    }
    // The copies' files are stored as an import stores them, on a private context's own queue:
    // the library writes no files on the main thread.
    const std::shared_ptr<QKPrivateManagedObjectContext> moc = vqCreatePrivateContext(main);
    std::optional<QString> lastUid;
    moc->performAndWait([&] {
        for (const QVariantMap &form : std::as_const(forms)) {
            const std::shared_ptr<DocumentSchema> copy = DocumentSchema::vqNewDocument(*moc);
            if (!copy)
                continue;
            fromJSONObject(*copy, form, false);
            copy->setConfirmed(false);
            lastUid = copy->uid();
        }
    });
    const bool saved = moc->vqSaveToParent();
    moc->performAndWait([&] { moc->reset(); });
    if (!saved || !lastUid)
        return std::nullopt;
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectDocumentByUID, nullptr,
        NotificationName::scopedToLibrary(main.get(), {{NotificationName::objectKey, *lastUid}}));
    return lastUid;
}
