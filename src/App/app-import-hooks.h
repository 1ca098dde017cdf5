#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <memory>
#include <optional>

class QKFolvaraLibrary;

// One batch of what was opened with the application, as it goes to the current library's
// import: one import session per request.
struct QKOpenedImportRequest
{
    QList<QUrl> urls; // files, folders and web addresses
    QByteArray data; // or bytes of the type `uti`
    QString uti;
    bool isManualMode = true;
    // The files are removed once each has been imported.
    bool deleteAfterImport = false;
    std::optional<QString> notes;
};

// The import entry points that opening files and URLs hands its batches to: the import
// module's addImport of URLs or of bytes (one import session per request), the GrandTotal
// records and the library test. The defaults are the import module's own; tests record what
// arrives. Main thread.
class QKAppImportHooks
{
public:
    virtual ~QKAppImportHooks() = default;

    // Whether the URL is a library (a folder whose info file names a workspace, or a file of
    // a library type) rather than something to import.
    virtual bool isLibraryURL(const QUrl &url) const;
    virtual void addImport(QKFolvaraLibrary &library, const QKOpenedImportRequest &request);
    virtual void importFromGrandTotal(QKFolvaraLibrary &library, const QVariantList &records);
};

// The installed hooks; the default ones when none was installed.
std::shared_ptr<QKAppImportHooks> appImportHooks();
void setAppImportHooks(std::shared_ptr<QKAppImportHooks> hooks);
