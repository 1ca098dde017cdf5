// The import module's entry points for bytes, URL lists and single URLs.
#include "Import/ObservedFolders/qk-sources.h"
#include "Import/import-completion.h"
#include "Import/import-library.h"
#include "Import/library-url.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/uniform-types.h"
#include "Libs/Extensions/url-content-type.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Files/file-io.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Gives log text such as "(first, second)"; an empty list gives "()".
QString describe(const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls)
        texts.append(url.toString());
    return QStringLiteral("(") + texts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// A JSON file larger than this is not read: documents in JSON form are small, and a huge file
// would only fill the memory.
constexpr qint64 maxJsonFileSize = 64 * 1024 * 1024;

} // namespace

// Queues one operation that carries the bytes themselves. The session is passed on as it is, null
// included, and no completion step is queued here, so this overload alone does not finish a batch.
void QKImport::addImport(const std::optional<QByteArray> &data, const QString &uti,
                         const std::shared_ptr<QKImportSession> &session)
{
    if (!data || data->isEmpty()) {
        vqLog().warning(QStringLiteral("No data to import"));
        return;
    }
    const std::shared_ptr<ImportLibrary> lib = library();
    if (!lib) {
        vqLog().warning(QStringLiteral("No library set for import"));
        return;
    }
    std::shared_ptr<QKImportOperation> operation;
    try {
        operation = QKImportOperation::create(lib);
    } catch (const std::exception &) {
        vqLog().warning(QStringLiteral("Failed to create import operation"));
        return;
    }
    // The fields are filled before the operation is handed over, because the queue may start it on
    // another thread at once.
    operation->importSession = session;
    operation->importData = data;
    operation->importUTI = uti;
    m_queue.addOperation(operation);
}

// Runs a whole batch: folders are expanded into files, the candidates ordered, one import started
// for each, and the completion step queued last. A local URL that is neither an existing file nor
// an existing folder is dropped silently, while other URLs become candidates without a check.
void QKImport::addImport(const QList<QUrl> &urls, std::shared_ptr<QKImportSession> session)
{
    const std::shared_ptr<ImportLibrary> lib = library();
    if (!lib || urls.isEmpty()) {
        vqLog().warning(QStringLiteral("Invalid import files ") + describe(urls));
        return;
    }
    for (const QUrl &url : urls) {
        // A library in the list turns the whole call into opening it: given a PDF and a library,
        // the library is opened and the PDF is not imported. The list is searched before anything
        // is queued, so no batch is left half started.
        if (isLibraryURL(url)) {
            vqOpenLibraryIfPresent(url);
            return;
        }
    }
    // From here on the session is never null, which the calls below rely on.
    if (!session) {
        session = std::make_shared<QKImportSession>();
        session->setIsManualMode(true);
    }
    if (!session->hasSourceID())
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShouldSelectTreeNode, nullptr,
            {{NotificationName::objectKey, QStringLiteral("filter/recent")}});

    const QList<std::optional<platform::UTType>> importTypes {
        UniformType::vqImport(), UniformType::vqImportPackage(), UniformType::vqImportJson()};
    QList<QUrl> candidates;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            candidates.append(url);
            continue;
        }
        if (vqIsExistingFile(url)) {
            candidates.append(url);
            continue;
        }
        if (!vqIsExistingFolder(url))
            continue;
        // A foreign package, an application bundle for one, is no folder of files to import.
        if (vqIsPackage(url) && !vqConformsToAny(url, importTypes))
            continue;
        // A batch of a watched folder never offers to watch its folders.
        if (!session->hasSourceID()) {
            if (const auto sources = lib->sourcesModule())
                sources->offerToWatchFolder(url);
        }
        // The listing already reaches into subfolders, so its files join the candidates directly
        // and do not pass the checks of this loop.
        const std::optional<QList<QUrl>> files
            = platform::QebFileManager::defaultManager().qkListAllVisibleFilesInSubFolders(url);
        if (files)
            candidates.append(*files);
    }
    if (candidates.isEmpty()) {
        vqLog().debug(QStringLiteral("No valid candidates found for import"));
        return;
    }

    QList<QUrl> ordered;
    QList<QUrl> others;
    const QList<std::optional<platform::UTType>> pdf {platform::UTType::pdf()};
    // PDFs go first and both groups keep their own order: a.png, b.pdf, c.txt, d.pdf becomes
    // b.pdf, d.pdf, a.png, c.txt. A web address stays among the others even when it names a PDF,
    // as only local files are tested.
    for (const QUrl &url : std::as_const(candidates))
        (url.isLocalFile() && vqConformsToAny(url, pdf) ? ordered : others).append(url);
    ordered.append(others);
    vqLog().debug(QStringLiteral("Candidates for import: ") + describe(ordered));

    // The step holds the session and the library, so both last until the batch is finished;
    // the module only weakly, so a batch whose module has gone is not finished.
    const std::weak_ptr<QKImport> weakModule = weak_from_this();
    session->setCompletionOperation(
        std::make_shared<platform::BlockOperation>([weakModule, session, lib] {
            if (const std::shared_ptr<QKImport> module = weakModule.lock())
                module->scheduleSessionCompletion(session, lib);
        }));
    // Wrapping the URL in an optional picks the overload for a single URL. No uid is passed, so no
    // candidate is tied to an existing document.
    for (const QUrl &url : std::as_const(ordered))
        addImport(std::optional<QUrl>(url), session, std::nullopt);
    if (const std::shared_ptr<platform::Operation> completion = session->completionOperation()) {
        // The barrier separates the batch's operations from the completion step, which must not
        // start before they have ended. Adding the completion earlier would report a batch that is
        // still running.
        m_queue.addBarrierBlock(
            [] { vqLog().info(QStringLiteral("All import operations have finished.")); });
        m_queue.addOperation(completion);
        // The step's block holds the session and the session holds the step. Clearing the
        // session's side breaks that cycle; otherwise neither would be freed.
        session->setCompletionOperation(nullptr);
    }
}

// Sends one URL down one of three paths: a folder is imported file by file, JSON or a property
// list is parsed right here on the calling thread, and the rest becomes a queued operation. The
// uid of an existing document reaches only that last path.
void QKImport::addImport(const std::optional<QUrl> &url,
                         const std::shared_ptr<QKImportSession> &session,
                         const std::optional<QString> &existingObjectUID)
{
    if (!url) {
        vqLog().warning(QStringLiteral("Invalid import from nil URL"));
        return;
    }
    const std::shared_ptr<ImportLibrary> lib = library();
    if (!lib) {
        vqLog().warning(QStringLiteral("Invalid import from URL ") + url->toString());
        return;
    }
    auto &files = platform::QebFileManager::defaultManager();
    if (url->isLocalFile() && vqIsExistingFolder(*url)) {
        if (files.qkIsInsideFilePackage(*url))
            return;
        // Each file comes back through this method, so a JSON file found in a folder takes the
        // JSON path as well.
        for (const QUrl &file :
             files.qkListAllVisibleFilesInSubFolders(*url).value_or(QList<QUrl>()))
            addImport(std::optional<QUrl>(file), session, std::nullopt);
        return;
    }
    // A property list of documents (the export command's other format) is read like JSON.
    const bool isPropertyList = url->isLocalFile()
        && QFileInfo(url->toLocalFile()).suffix().compare(u"plist", Qt::CaseInsensitive) == 0;
    // A property list is known by its suffix in any letter case, JSON by its content type.
    if (url->isLocalFile()
        && (isPropertyList || vqContentType(*url).conforms(platform::UTType::json()))) {
        // Watched folders never import JSON files.
        if (session && session->hasSourceID())
            return;
        // Only a regular file is read: a pipe or a device would block or never end.
        QFile file(url->toLocalFile());
        const bool regular = QFileInfo(file).isFile();
        // The tests run from left to right, so open() is reached only for a regular file within
        // the limit. That limit is 67,108,864 bytes, and a file of exactly this size is still
        // read.
        if (!regular || file.size() > maxJsonFileSize || !file.open(QIODevice::ReadOnly)) {
            // Follows the same order as the tests, since errorString() explains the failure only
            // when open() was the test that failed.
            const QString reason = !regular     ? QStringLiteral("not a file")
                : file.size() > maxJsonFileSize ? QStringLiteral("file too large")
                                                : file.errorString();
            vqLog().warning(QStringLiteral("Failed to read JSON file at ") + url->toString()
                            + QStringLiteral(", error: ") + reason);
            return;
        }
        QVariant value;
        // Covers the parsing alone, so an exception from addImportWithJson() below is not
        // swallowed here.
        try {
            value = isPropertyList ? platform::propertyListFromData(file.readAll())
                                   : vqJSONParse(file.readAll(), VqJSONSyntax::lenient);
        } catch (const std::exception &) {
            return;
        }
        addImportWithJson(value, session ? session : std::make_shared<QKImportSession>());
        return;
    }
    std::shared_ptr<QKImportOperation> operation;
    try {
        operation = QKImportOperation::create(lib);
    } catch (const std::exception &) {
        vqLog().warning(QStringLiteral("Failed to create import operation for URL ")
                        + url->toString());
        return;
    }
    operation->importSession = session;
    operation->objectUID = existingObjectUID;
    operation->url = url;
    m_queue.addOperation(operation);
}

// Called from the batch's last queued step and moves on to the main thread, which
// finishImportSession() needs. The module is looked up again when the block runs, as it may have
// gone in between, while the captured session and library are kept alive until then.
void QKImport::scheduleSessionCompletion(const std::shared_ptr<QKImportSession> &session,
                                         const std::shared_ptr<ImportLibrary> &library)
{
    const std::weak_ptr<QKImport> weakModule = weak_from_this();
    platform::QebQueue::main(
        [weakModule, session, library] {
            if (weakModule.lock())
                finishImportSession(session, library);
        },
        true);
}
