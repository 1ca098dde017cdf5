#pragma once

#include "Platform/Store/predicate.h"
#include "Web/Vue/Plugins/bridge-payloads.h"
#include "Web/Webview/vq-plugin.h"

#include <memory>
#include <optional>

class VueHost;

// The page steers the main window: "selectTreeItem" selects the source-list node of its id,
// or, with the Option (Alt) key held and a known kind, chooses the document list's filter of
// that kind. Main thread.
class PluginTree : public VqPlugin<VueHost>
{
public:
    explicit PluginTree(std::weak_ptr<VueHost> context);

    void setupPlugin() override;
    void selectTreeItem(const BridgeOnSelectTreeItemInfo &info);

    // The filter of a kind (compared exactly) for an id; none for other kinds.
    static std::optional<platform::Predicate> filterPredicate(const QString &type,
                                                              const QString &id);
};
