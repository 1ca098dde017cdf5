/*
 * Hands out the shared conditions and the title order as function-local statics: each is built on
 * the first call, by one thread even if several ask at once, and later calls return the same
 * object. vqPredicateNotDeleted() composes new predicates on top of them.
 */
#include "Database/CoreData/record-predicates.h"

const platform::Predicate &vqActivePredicate()
{
    static const platform::Predicate predicate
        = platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived <> TRUE)");
    return predicate;
}

const platform::Predicate &vqNotDeletedPredicate()
{
    static const platform::Predicate predicate
        = platform::Predicate::fromFormat(u"(deleted_ <> TRUE)");
    return predicate;
}

const platform::Predicate &vqArchivedPredicate()
{
    static const platform::Predicate predicate
        = platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived == TRUE)");
    return predicate;
}

const platform::Predicate &vqTruePredicate()
{
    static const platform::Predicate predicate = platform::Predicate::truePredicate();
    return predicate;
}

const platform::SortDescriptor &vqTitleSortDescriptor()
{
    static const platform::SortDescriptor descriptor(
        QStringLiteral("title"), true,
        platform::SortDescriptor::Comparison::localizedCaseInsensitive);
    return descriptor;
}

platform::Predicate vqPredicateNotDeleted(QStringView format, const QVariantList &arguments)
{
    platform::Predicate predicate = platform::Predicate::fromFormat(format, arguments);
    // A test of the text alone: "deleted_ == TRUE" skips the join and can match deleted records.
    if (format.contains(u"deleted_"))
        return predicate;
    // Joining finished predicates, not text, keeps an OR inside the format from letting deleted
    // records through.
    return platform::Predicate::andPredicate({predicate, vqNotDeletedPredicate()});
}
