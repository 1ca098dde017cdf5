// Opening files, folders and URLs that the system hands to the running application.
#include "App/qk-app-delegate.h"

#include "App/app-user-interface.h"
#include "Library/library-errors.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/display-path.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/uniform-types.h"
#include "Libs/Extensions/url-content-type.h"
#include "Libs/Extensions/url-query.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/property-list.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QStringList urlTexts(const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls)
        texts.append(url.toString());
    return texts;
}

bool isOfType(const QUrl &url, const std::optional<platform::UTType> &type)
{
    // A type that is not known matches no file.
    return type && vqConformsToAny(url, {type});
}

bool isGrandTotalFile(const QUrl &url)
{
    return vqIsExistingFile(url) && isOfType(url, UniformType::vqImport());
}

bool isImportPackage(const QUrl &url)
{
    return vqIsExistingFolder(url) && isOfType(url, UniformType::vqImportPackage());
}

bool isImportJson(const QUrl &url)
{
    return vqIsExistingFile(url) && isOfType(url, UniformType::vqImportJson());
}

bool hasMovePrefix(const QUrl &url)
{
    // Callers test this after the type checks, so a prefixed JSON or GrandTotal file is treated by
    // its type and not as one to move.
    return vqIsExistingFile(url) && url.fileName().startsWith(QKAppDelegate::movePrefix);
}

bool isWebAddress(const QUrl &url)
{
    // The host is required as well, so "https:page" does not pass.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The property list in the file, when it is of the expected kind; throws otherwise.
QVariant readPropertyList(const QString &path, QMetaType::Type kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QVariant value = platform::propertyListFromData(file.readAll());
    // Checks the outermost value only; callers must still test the type of each entry they take
    // out.
    if (value.typeId() != kind)
        throw std::runtime_error("not the expected kind of property list");
    return value;
}

QStringList localPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        paths.append(url.toLocalFile());
    return paths;
}

} // namespace

void QKAppDelegate::openFirstLibrary(bool altHeld)
{
    // Emptied on the first call, even when altHeld then sends it down the base class's path, so
    // the launch arguments are not opened a second time.
    const QStringList arguments = std::exchange(m_launchArguments, {});
    if (altHeld || arguments.isEmpty())
        CocoaAppDelegate::openFirstLibrary(altHeld);
    else
        openArguments(arguments, m_launchFolder);
}

void QKAppDelegate::openArguments(const QStringList &arguments, const QString &workingFolder)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme().size() > 1 && !argument.startsWith(u'/'))
            urls.append(url);
        else
            urls.append(QUrl::fromLocalFile(QDir(workingFolder).absoluteFilePath(argument)));
    }
    if (!urls.isEmpty()) {
        openURLs(urls);
        return;
    }
    applicationShouldOpenUntitledFile();
    // A second start brings the open library forward.
    for (const std::shared_ptr<platform::Document> &document : documentController().documents())
        document->showWindows();
}

void QKAppDelegate::openURLs(const QList<QUrl> &urls)
{
    vqLog().info(QStringLiteral("#open application openURLs ") + urlTexts(urls).join(u", "));
    for (const QUrl &url : urls) {
        // The first URL with one of the application's own schemes takes over the whole call; files
        // listed beside it are not opened.
        if (ownURLSchemes.contains(url.scheme())) {
            handleOpenURL(url);
            return;
        }
    }
    QStringList paths;
    for (const QUrl &url : urls) {
        // Other addresses, such as web pages, drop out here.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (!paths.isEmpty())
        openFiles(paths);
}

void QKAppDelegate::handleOpenURL(const QUrl &url)
{
    if (url.host() == QLatin1String("import")) {
        handleImportURL(url);
        return;
    }
    // Every host other than "import" ends up here.
    handleSupportURL(url);
}

std::optional<QByteArray> QKAppDelegate::decodeImportContent(const QString &content)
{
    QString text = content;
    // Maps the URL-safe alphabet back to the standard one, which the comparison below relies on.
    text.replace(u'-', u'+').replace(u'_', u'/');
    const qsizetype rest = content.size() % 4;
    // Restores the padding that links leave out: 6 characters get two "=", 7 get one. A rest of 1
    // gets three, which is no valid Base64 and is refused below.
    if (rest > 0)
        text.append(QString(4 - rest, u'='));
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the bytes again must give the same text, so each content has one accepted spelling:
    // "QR==" is refused because its byte encodes to "QQ==".
    if (!decoded || text.toLatin1() != decoded.decoded.toBase64())
        return std::nullopt;
    return decoded.decoded;
}

void QKAppDelegate::handleImportURL(const QUrl &url)
{
    const QMap<QString, QString> query = vqQueryParameters(url);
    const auto content = query.find(QStringLiteral("content"));
    if (content == query.end())
        return;
    const std::optional<QByteArray> bytes = decodeImportContent(*content);
    if (!bytes)
        return;
    // Checked before the question, so the user is asked only when there is a library that can
    // import.
    const std::shared_ptr<QKFolvaraLibrary> library = QKFolvaraLibrary::currentLibrary();
    if (!library || !library->importModule())
        return;
    // Any web page can open such a link: nothing is imported without the user's word.
    if (!userInterface()
        || !userInterface()->confirmImportFromLink(library->displayName(), bytes->size())) {
        vqLog().info(QStringLiteral("#open Import from a link not confirmed"));
        return;
    }
    QKOpenedImportRequest request;
    request.data = *bytes;
    // Of the link's parameters only the content is read, so the type is set here.
    request.uti = QStringLiteral("com.adobe.pdf");
    appImportHooks()->addImport(*library, request);
}

// Works in two rounds when libraries are among the paths: the library is opened first, and its
// callback sends the other files through this method again. That round holds no libraries and goes
// on to the import into the default document.
void QKAppDelegate::openFiles(const QStringList &paths)
{
    vqLog().info(QStringLiteral("#open FILENAMES ") + paths.join(u", "));
    const Classified classified = classifyOpenedPaths(paths);
    // The callbacks may run after the delegate is gone, so they hold a guarded pointer and test it
    // each time.
    const QPointer<QKAppDelegate> self(this);
    if (!classified.libraries.isEmpty()) {
        const QList<QUrl> others = classified.others;
        documentController().openDocument(
            classified.libraries.last(), classified.display,
            [self, others](std::shared_ptr<platform::Document> document, bool,
                           std::exception_ptr error) {
                if (!document && error && self)
                    self->documentController().presentError(error);
                // Reached after a failed opening too, so the other files are still taken up.
                if (others.isEmpty())
                    return;
                // Queued, so that the second round starts once this callback has returned.
                platform::QebQueue::main(
                    [self, others] {
                        if (self)
                            self->openFiles(localPaths(others));
                    },
                    true);
            });
        return;
    }
    if (classified.others.isEmpty())
        return;
    const QList<QUrl> others = classified.others;
    openDefaultDocumentAndDisplay(classified.display, [self, others] {
        platform::QebQueue::main(
            [self, others] {
                if (self)
                    self->importOpenedItems(others);
            },
            true);
    });
}

QKAppDelegate::Classified QKAppDelegate::classifyOpenedPaths(const QStringList &paths) const
{
    Classified result;
    const std::shared_ptr<QKAppImportHooks> hooks = appImportHooks();
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        if (hooks->isLibraryURL(url)) {
            result.libraries.append(url);
            continue;
        }
        result.others.append(url);
        // The last file that has a say decides: a GrandTotal file followed by a JSON file gives
        // false, the other order true. Plain files leave the value alone.
        if (isGrandTotalFile(url))
            result.display = true;
        else if (isImportPackage(url) || isImportJson(url))
            result.display = false;
        else if (hasMovePrefix(url))
            result.display = false;
    }
    return result;
}

void QKAppDelegate::importOpenedItems(const QList<QUrl> &urls, const std::optional<QString> &notes)
{
    QKOpenedImportRequest request;
    request.notes = notes;
    // A batch of its own, because deleteAfterImport holds for a whole request and must not reach
    // files the user wants to keep.
    QKOpenedImportRequest moved;
    moved.deleteAfterImport = true;
    for (const QUrl &url : urls) {
        if (isGrandTotalFile(url)) {
            handleGrandTotalImport(url);
        } else if (isImportPackage(url)) {
            // Besides returning the URLs, the call may replace request.notes; with several
            // packages the last one that has a note wins.
            request.urls.append(handlePackageImport(url, request.notes));
        } else if (isImportJson(url)) {
            // Recognised only: document JSON files come with their own import entry.
        } else if (hasMovePrefix(url)) {
            moved.urls.append(url);
        } else {
            // Also takes paths that do not exist, since the checks above require an existing file
            // or folder.
            request.urls.append(url);
        }
    }
    const std::shared_ptr<QKFolvaraLibrary> library = QKFolvaraLibrary::currentLibrary();
    // GrandTotal files were dealt with in the loop and look up the library themselves; this test
    // concerns the two batches.
    if (!library || !library->importModule())
        return;
    // Copied after the loop, so a package's note also reaches moved files that were listed before
    // it.
    moved.notes = request.notes;
    const std::shared_ptr<QKAppImportHooks> hooks = appImportHooks();
    for (const QKOpenedImportRequest *batch : {&request, &moved}) {
        if (!batch->urls.isEmpty())
            hooks->addImport(*library, *batch);
    }
}

// Gathers the web addresses of Info.plist first, then the entries of the Files folder in name
// order. When Info.plist cannot be read the whole package is given up, its files included.
QList<QUrl> QKAppDelegate::handlePackageImport(const QUrl &package,
                                               std::optional<QString> &notes) const
{
    const QString folder = package.toLocalFile();
    QVariant plist;
    try {
        plist = readPropertyList(folder + QStringLiteral("/Info.plist"), QMetaType::QVariantMap);
    } catch (const std::exception &error) {
        vqLog().user(QStringLiteral("Failed to import package from %1: %2")
                         .arg(vqDisplayPath(folder), QString::fromUtf8(error.what())));
        return {};
    }
    const QVariantMap info = plist.toMap();
    vqLog().debug(QStringLiteral("#open package ") + QString::number(info.size())
                  + QStringLiteral(" keys"));
    QList<QUrl> result;
    // A missing note, or one that is not text, leaves the caller's notes as they were.
    if (const QVariant note = info.value(QStringLiteral("note"));
        note.typeId() == QMetaType::QString)
        notes = note.toString();
    if (const QVariant urls = info.value(QStringLiteral("urls"));
        urls.typeId() == QMetaType::QVariantList) {
        for (const QVariant &entry : urls.toList()) {
            if (entry.typeId() != QMetaType::QString)
                continue;
            // Only web pages: a hand-over must not name local files or other schemes.
            const QUrl url(entry.toString(), QUrl::StrictMode);
            if (isWebAddress(url))
                result.append(url);
            else
                vqLog().warning(QStringLiteral("#open package URL skipped: ") + entry.toString());
        }
    }
    // A package without this folder adds nothing here, as the listing is then empty. Subfolders
    // and hidden entries are taken too, each as one item.
    const QDir files(folder + QStringLiteral("/Files"));
    for (const QString &name :
         files.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        result.append(QUrl::fromLocalFile(files.filePath(name)));
    return result;
}

void QKAppDelegate::handleGrandTotalImport(const QUrl &file)
{
    vqLog().debug(QStringLiteral("#open GrandTotal ") + file.toString());
    QVariant records;
    try {
        // Read before the library is looked up, so an unreadable file is reported to the user even
        // when no library is open.
        records = readPropertyList(file.toLocalFile(), QMetaType::QVariantList);
    } catch (const std::exception &error) {
        vqLog().user(QStringLiteral("Failed to import from GrandTotal via %1: %2")
                         .arg(vqDisplayPath(file.toLocalFile()), QString::fromUtf8(error.what())));
        return;
    }
    if (const std::shared_ptr<QKFolvaraLibrary> library = QKFolvaraLibrary::currentLibrary();
        library && library->importModule())
        appImportHooks()->importFromGrandTotal(*library, records.toList());
}
