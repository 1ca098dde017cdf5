// The library's lists of contacts and categories, shared by every view that offers their
// titles, so that showing another document fetches nothing.
#include "Database/CoreData/safe-array-controller.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Library/qk-folvara-library.h"
#include "Platform/Store/predicate.h"

VqSafeArrayController *QKFolvaraLibrary::sendersArrayController() const
{
    return recordList(m_senders, ContactSchema::entityName.toString());
}

VqSafeArrayController *QKFolvaraLibrary::categoriesArrayController() const
{
    return recordList(m_categories, CategorySchema::entityName.toString());
}

VqSafeArrayController *QKFolvaraLibrary::recordList(std::shared_ptr<VqSafeArrayController> &list,
                                                    const QString &entityName) const
{
    if (list)
        return list->isInvalidated() ? nullptr : list.get();
    std::shared_ptr<platform::ManagedObjectContext> moc = mainContext();
    if (!moc || isClosing())
        return nullptr;
    list = VqSafeArrayController::create(
        std::move(moc), entityName,
        platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived <> TRUE)"),
        QList<platform::SortDescriptor> {platform::SortDescriptor(
            QStringLiteral("title"), true,
            platform::SortDescriptor::Comparison::localizedCaseInsensitive)});
    return list.get();
}

void QKFolvaraLibrary::invalidateLists()
{
    // Views may still hold the lists; invalidated, they keep their rows and fetch no more.
    for (const std::shared_ptr<VqSafeArrayController> &list : {m_senders, m_categories}) {
        if (list)
            list->invalidate();
    }
}
