#pragma once

#include "Web/Webview/vq-plugin.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class AppRESTOperation;
class VueHost;

namespace platform {
class ManagedObjectContext;
}

// The library's records in their JSON form: "GET_/all" every record that is not deleted
// (archived ones included), "GET_/updates" the records of the host's change set, deleted ones
// included, emptying the set. Both answer a JSON array, [] without a library. Records are
// read and written on the main thread; a failed fetch of changed records puts their uids
// back, so the next "GET_/updates" asks again.
class PluginBridge : public VqPlugin<VueHost>
{
public:
    explicit PluginBridge(std::weak_ptr<VueHost> context);

    void setupPlugin() override;

    // Main thread only; none elsewhere (logged) and without a library.
    std::shared_ptr<platform::ManagedObjectContext> getMOC() const;
    // The JSON array bodies. Main thread.
    QByteArray allRecordsBody() const;
    QByteArray updatesBody() const;

    // The array of the records matching `predicate` (all when none); none when the fetch
    // failed.
    static std::optional<QByteArray> recordsBody(platform::ManagedObjectContext &moc,
                                                 const QString &predicateFormat,
                                                 const QVariantList &arguments);

private:
    static void serve(const std::weak_ptr<VueHost> &host,
                      const std::shared_ptr<AppRESTOperation> &operation, bool updates);
};
