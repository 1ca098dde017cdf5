#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Import/document-json-reader.h"
#include "Import/import-library.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/logger.h"

namespace {

// Finds the document of `uid` (deleted ones included) or makes a new one; none when no
// document can be made or the one found is locked. `isDuplicate` tells whether a live
// document is updated.
std::shared_ptr<DocumentSchema> documentForJSON(platform::ManagedObjectContext &moc,
                                                const std::optional<QString> &uid,
                                                bool &isDuplicate)
{
    isDuplicate = false;
    if (auto found = vqGetRecordIncludingDeleted<DocumentSchema>(&moc, uid)) {
        // A confirmed document under revision safety stays as it is, deleted or not.
        if (found->vqIsLocked()) {
            vqLog().warning(QStringLiteral("JSON import skips locked document ") + *uid);
            return nullptr;
        }
        if (found->vqIsDeleted()) {
            found->setVqIsDeleted(false);
            found->setStatusCode(0);
        } else {
            isDuplicate = true;
        }
        return found;
    }
    std::shared_ptr<DocumentSchema> created = DocumentSchema::vqNewDocument(moc);
    if (created && uid)
        created->setUid(*uid);
    return created;
}

// One dictionary, on the import queue: applied to its document in a private context of its
// own, saved, then the foreign-currency conversion started on the main thread.
void importDocumentJSON(const std::weak_ptr<QKImport> &weakModule,
                        const std::optional<QString> &uid, const QDateTime &groupDate,
                        const QVariantMap &object)
{
    const std::shared_ptr<QKImport> module = weakModule.lock();
    const std::shared_ptr<ImportLibrary> library = module ? module->library() : nullptr;
    if (!library || library->isClosing())
        return;
    const std::shared_ptr<platform::ManagedObjectContext> mainContext = library->mainContext();
    if (!mainContext)
        return;
    const auto moc = vqCreatePrivateContext(mainContext);
    std::optional<QString> savedUid;
    bool applied = false;
    moc->performAndWait([&] {
        bool isDuplicate = false;
        const auto document = documentForJSON(*moc, uid, isDuplicate);
        if (!document)
            return;
        document->setImportGroupDate(groupDate);
        fromJSONObject(*document, object, isDuplicate);
        savedUid = document->uid();
        applied = true;
    });
    if (applied)
        moc->vqSaveToParent();
    moc->performAndWait([&] { moc->reset(); });
    if (!savedUid || library->isClosing())
        return;
    queueExchangeRateUpdate(library, *savedUid);
}

} // namespace

void QKImport::addImportWithJson(const QVariant &json,
                                 const std::shared_ptr<QKImportSession> &session)
{
    if (json.typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : json.toList())
            addImportWithJson(element, session);
        return;
    }
    if (json.typeId() != QMetaType::QVariantMap) {
        vqLog().warning(QStringLiteral("Unexpected JSON object to import ")
                        + vqValueDescription(json));
        return;
    }
    const QVariantMap object = json.toMap();
    // The export command's output: its documents are imported, other records are not.
    if (object.value(QStringLiteral("items")).typeId() == QMetaType::QVariantList
        && object.value(QStringLiteral("type")).typeId() == QMetaType::QString) {
        if (object.value(QStringLiteral("type")).toString() == u"documents")
            addImportWithJson(object.value(QStringLiteral("items")), session);
        else
            vqLog().warning(QStringLiteral("Only documents can be imported, not ")
                            + object.value(QStringLiteral("type")).toString());
        return;
    }
    const QVariant id = object.value(QStringLiteral("id"));
    const std::optional<QString> uid = id.typeId() == QMetaType::QString && !id.toString().isEmpty()
        ? std::optional(id.toString())
        : std::nullopt;
    const QDateTime groupDate = session ? session->date() : QDateTime::currentDateTime();
    const std::weak_ptr<QKImport> weakModule = weak_from_this();
    m_queue.addOperation([weakModule, uid, groupDate, object] {
        importDocumentJSON(weakModule, uid, groupDate, object);
    });
}
