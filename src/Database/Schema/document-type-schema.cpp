/*
 * Looks up the default document type and inserts it when the lookup finds none, both within one
 * block on the context's queue. The new record is not saved here, so that is left to the caller.
 */
#include "Database/Schema/document-type-schema.h"

#include "Database/Schema/document-schema.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-localize.h"

std::shared_ptr<DocumentTypeSchema>
DocumentTypeSchema::vqDefaultDocumentType(platform::ManagedObjectContext &moc)
{
    const QString uid = DocumentSchema::defaultDoctypeUid.toString();
    return moc.performAndWaitResult([&]() -> std::shared_ptr<DocumentTypeSchema> {
        // A deleted default type is answered as it is: its uid is fixed, a second record with
        // it would clash.
        if (auto existing = vqGetRecordIncludingDeleted<DocumentTypeSchema>(&moc, uid))
            return existing;
        // Catching inside the block turns a failed insertion into a null result, which callers
        // have to check for.
        try {
            const auto type = vqInsertRecord<DocumentTypeSchema>(
                moc, uid, platform::lc(QStringLiteral("documenttype.default")));
            // The name is a fixed word, while the title above depends on the user's language.
            type->setName(QStringLiteral("document"));
            return type;
        } catch (const std::exception &error) {
            vqLog().error(QStringLiteral("Could not make the default document type: ")
                          + QString::fromUtf8(error.what()));
            return nullptr;
        }
    });
}
