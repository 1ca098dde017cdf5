/*
 * Turns a selection made in the page into a notification for the rest of the program. The bridge
 * handler parses the message and finds the plugin again through a weak host, then selectTreeItem
 * posts exactly one of two notifications: a filter predicate or a node id. filterPredicate decides
 * which kinds can become a filter, and its empty result sends the selection back to the node path.
 */
#include "Web/Vue/Plugins/webview-plugin-tree.h"

#include "Database/Schema/period-predicates.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"
#include "Web/Vue/Base/vue-host.h"

#include <QHash>

PluginTree::PluginTree(std::weak_ptr<VueHost> context)
    : VqPlugin(std::move(context), QStringLiteral("PluginTree"))
{ }

void PluginTree::setupPlugin()
{
    const std::shared_ptr<VueHost> host = context();
    if (!host || !host->bridge())
        return;
    const std::weak_ptr<VueHost> weak = host;
    host->bridge()->_on(
        QStringLiteral("selectTreeItem"), [weak](const std::optional<QString> &value) {
            const BridgeOnSelectTreeItemInfo info
                = BridgeOnSelectTreeItemInfo::fromJSONString(value);
            const auto later = weak.lock();
            if (const auto plugin = later ? later->pluginOfType<PluginTree>() : nullptr)
                plugin->selectTreeItem(info);
        });
}

std::optional<platform::Predicate> PluginTree::filterPredicate(const QString &type,
                                                               const QString &id)
{
    enum class Kind { category, contact, tag, notpaid };
    // Singular and plural spellings lead to the same kind. Case counts: "tags" is found, "Tags" is
    // not.
    static const QHash<QString, Kind> kinds {
        {QStringLiteral("category"), Kind::category},
        {QStringLiteral("categories"), Kind::category},
        {QStringLiteral("contact"), Kind::contact},
        {QStringLiteral("contacts"), Kind::contact},
        {QStringLiteral("tag"), Kind::tag},
        {QStringLiteral("tags"), Kind::tag},
        {QStringLiteral("notpaid"), Kind::notpaid},
    };
    const auto found = kinds.constFind(type);
    if (found == kinds.constEnd())
        return std::nullopt;
    switch (found.value()) {
    case Kind::category:
        // The id travels as an argument and is not pasted into the format, so quotes or operators
        // inside it cannot change the predicate.
        return platform::Predicate::fromFormat(u"category == %@", {id});
    case Kind::contact:
        return platform::Predicate::fromFormat(u"contact == %@", {id});
    case Kind::tag:
        return vqTagContains(id);
    case Kind::notpaid:
        // This kind ignores the id: it matches records that have neither a payment date nor a
        // doctype.
        return platform::Predicate::fromFormat(u"(paymentDate == nil AND doctype == nil)");
    }
    return std::nullopt;
}

void PluginTree::selectTreeItem(const BridgeOnSelectTreeItemInfo &info)
{
    vqLog().debug(QStringLiteral("#web selectTreeItem ") + info.description());
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    const std::shared_ptr<VueHost> host = context();
    // The key is read now, when the message is handled, and is not part of the message. Without a
    // host or a surface it counts as not held.
    const bool option = host && host->surface() && host->surface()->isOptionKeyDown();
    if (info.type && option) {
        // An unknown kind gives no predicate and falls through to the node selection, so an
        // Option-click on it still has an effect. The return after the post keeps both
        // notifications from going out.
        if (const std::optional<platform::Predicate> predicate
            = filterPredicate(*info.type, info.id)) {
            center.post(NotificationName::vqShouldSelectFilter, nullptr,
                        {{NotificationName::objectKey, QVariant::fromValue(*predicate)}});
            return;
        }
    }
    center.post(NotificationName::vqShouldSelectTreeNode, nullptr,
                {{NotificationName::objectKey, info.id}});
}
