#pragma once

#include "Web/Webview/vq-plugin.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

class AppRESTOperation;
class VueHost;

// The page's way to files: "GET_/import" hands it the bytes behind an http(s) address (with a
// time-out and a size cap) or of a file the user picked in this view, "POST_/export" saves its
// bytes where the user chooses (201), "GET_/file" lets the user pick one file. Any other
// address, a cancelled panel, a view without a window and an export meant for this program
// ("open" = "folvara", which nothing here handles) each answer 404 "Fail".
class PluginFiles : public VqPlugin<VueHost>
{
public:
    static constexpr qint64 maxImportBytes = 64 * 1024 * 1024;

    explicit PluginFiles(std::weak_ptr<VueHost> context);

    void setupPlugin() override;

    // "accept" of "GET_/file" as type identifiers known here, in order; empty pieces dropped.
    static QStringList contentTypesForAccept(const QString &accept);
    // The proposed name as one safe file name.
    static QString proposedFileName(const QString &name);

private:
    static void handleImport(const std::weak_ptr<VueHost> &host,
                             const std::shared_ptr<AppRESTOperation> &operation);
    static void handleExport(const std::weak_ptr<VueHost> &host,
                             const std::shared_ptr<AppRESTOperation> &operation);
    static void handleFile(const std::weak_ptr<VueHost> &host,
                           const std::shared_ptr<AppRESTOperation> &operation);
};
