/*
 * Hands out the source list's fixed conditions and sort orders as references to function-local
 * statics. Each is built on its first use, just once even when threads race for it, and lives
 * until the program ends, so callers may keep the references. The badge condition is the
 * exception: it is put together on every call, from the caller's predicate and the shared
 * unconfirmed one.
 */
#include "Tree/tree-predicates.h"

#include "Database/Schema/period-predicates.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

const platform::Predicate &qkUnconfirmedPredicate()
{
    static const platform::Predicate predicate = platform::Predicate::fromFormat(
        u"(deleted_ <> TRUE AND archived <> TRUE) AND confirmed <> TRUE");
    return predicate;
}

const platform::Predicate &qkTrashPredicate()
{
    static const platform::Predicate predicate
        = platform::Predicate::fromFormat(u"archived == TRUE AND deleted_ <> TRUE");
    return predicate;
}

const std::vector<platform::SortDescriptor> &qkSortByDate()
{
    static const std::vector<platform::SortDescriptor> sorting {
        platform::SortDescriptor(QStringLiteral("date"), true)};
    return sorting;
}

const std::vector<platform::SortDescriptor> &qkSortByCreation()
{
    static const std::vector<platform::SortDescriptor> sorting {
        platform::SortDescriptor(QStringLiteral("dateCreated"), false)};
    return sorting;
}

const std::vector<platform::SortDescriptor> &qkSortByUpdate()
{
    static const std::vector<platform::SortDescriptor> sorting {
        platform::SortDescriptor(QStringLiteral("dateUpdated"), false)};
    return sorting;
}

std::optional<platform::Predicate> qkUnconfirmedBadgePredicate(const platform::Predicate &predicate)
{
    // Checked before anything is combined, so a switched-off default gives no predicate at all
    // instead of one that matches nothing.
    if (!platform::UserDefaults::standard().boolValue(DefaultsKey::showUnconfirmed))
        return std::nullopt;
    return vqAndPredicate(predicate, qkUnconfirmedPredicate());
}
