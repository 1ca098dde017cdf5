/*
 * Maps the document type and the credit flag of a document to one of three segments and back.
 * Reading asks for the document type first, so the credit flag decides only when there is none.
 */
#include "SidebarRight/Props/doctype-segment.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"

DoctypeSegment vqDoctypeSegment(const DocumentSchema &document)
{
    if (document.vqIsDocument())
        return DoctypeSegment::document;
    return document.vqIsCredit() ? DoctypeSegment::credit : DoctypeSegment::debit;
}

bool vqApplyDoctypeSegment(DocumentSchema &document, DoctypeSegment segment)
{
    platform::ManagedObjectContext *moc = document.managedObjectContext();
    if (!moc || document.vqIsLocked())
        return false;
    return vqPerformAndWaitAndSave(*moc, [&] {
        switch (segment) {
        case DoctypeSegment::debit:
            document.setVqIsCredit(false);
            document.setVqIsDocument(false);
            break;
        case DoctypeSegment::credit:
            document.setVqIsCredit(true);
            document.setVqIsDocument(false);
            break;
        case DoctypeSegment::document:
            // The credit flag keeps its value here, because reading does not look at it while the
            // document type is set.
            document.setVqIsDocument(true);
            break;
        }
    });
}
