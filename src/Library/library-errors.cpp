// Error presentation, the current library and the library information text.
#include "Library/library-errors.h"

#include "Database/Storage/storage-file-coordinator.h"
#include "Library/library-interface.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/url-open.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Document/document-error.h"
#include "Platform/Files/package-types.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QUrlQuery>

namespace {

// One error taken apart into plain strings, so that the alert text, the log line and the details
// string are built from the same fields. An empty `recovery` means that there is nothing to
// suggest; code 0 is what errors without a code of their own get.
struct ErrorTexts
{
    QString domain;
    int code = 0;
    QString description;
    QString recovery;
};

// Rethrowing is the only way to learn the type behind an exception_ptr, so the handlers do the
// sorting, the most specific first. `error` must not be null: std::rethrow_exception has no
// defined behaviour for a null pointer.
ErrorTexts errorTexts(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::DocumentError &documentError) {
        // The texts are copied into QStrings here, so the result stays valid after the exception
        // object is gone.
        return {documentError.domain(), documentError.code(),
                QString::fromUtf8(documentError.what()), documentError.recoverySuggestion()};
    } catch (const std::exception &other) {
        return {QStringLiteral("Folvara"), 0, QString::fromUtf8(other.what()), {}};
    } catch (...) {
        return {QStringLiteral("Folvara"), 0, QStringLiteral("Unknown error"), {}};
    }
}

QMutex currentLibraryLock;
// Weak, so being the current library does not keep a library alive; once its last owner lets go,
// lock() gives null without anyone clearing this.
std::weak_ptr<QKFolvaraLibrary> currentLibraryReference; // guarded by currentLibraryLock

} // namespace

QString vqErrorAlertMessage(const std::exception_ptr &error)
{
    const ErrorTexts texts = errorTexts(error);
    if (texts.recovery.isEmpty())
        return texts.description;
    return texts.description + QStringLiteral("\n\n") + texts.recovery;
}

QString vqErrorDetails(const std::exception_ptr &error)
{
    const ErrorTexts texts = errorTexts(error);
    // The arg() overload with several strings replaces all the places in one pass, so a "%1"
    // inside a description stays as it is. An error without a domain of its own and the text "disk
    // full" gives "Domain: Folvara, Code: 0", a line break, then "disk full".
    return QStringLiteral("Domain: %1, Code: %2\n%3")
        .arg(texts.domain, QString::number(texts.code), texts.description);
}

QUrl vqSupportPageUrl(const QString &details)
{
    // For details "a&b=c" the query becomes "error=a%26b%3Dc", one item with one value.
    QUrl url(vqProductPageAddress(u"/support"));
    // Every reserved character is encoded: the query-allowed set would leave "&" and "+",
    // which would cut or change the value.
    url.setQuery(QStringLiteral("error=") + QString::fromLatin1(QUrl::toPercentEncoding(details)),
                 QUrl::StrictMode);
    return url;
}

void vqPresentError(const std::exception_ptr &error)
{
    // A call from another thread starts again on the main thread and returns at once. The lambda
    // holds its own copy of the exception_ptr, which keeps the exception alive until then.
    if (!platform::QebQueue::isMain()) {
        platform::QebQueue::main([error] { vqPresentError(error); }, true);
        return;
    }
    const ErrorTexts texts = errorTexts(error);
    vqLog().warning(QStringLiteral("vqPresenError: ") + texts.description);
    const QString message = vqErrorAlertMessage(error);
    const QString details = vqErrorDetails(error);
    vqLog().warning(QStringLiteral("#library Error: ") + details);
    // Posted even when already on the main thread, so the caller finishes its work before the
    // modal alert blocks. Only finished strings are captured; the error itself is no longer
    // needed.
    platform::QebQueue::main(
        [message, details] {
            // Looked up when the alert is due rather than when it was posted, so the interface
            // installed at that moment shows it.
            const auto ui = libraryUserInterface().get();
            if (!ui) {
                vqLog().warning(QStringLiteral("#library No interface for the error alert"));
                return;
            }
            // The answer is an index into this list, so the order of the buttons and the
            // comparisons below must change together: 0 is OK, 1 the help page, 2 the support
            // page.
            const int chosen = ui->runCriticalAlert(
                vqLocalized(QStringLiteral("error.alert.title")), message,
                {QStringLiteral("OK"), vqLocalized(QStringLiteral("error.alert.help")),
                 vqLocalized(QStringLiteral("error.alert.contact_support"))});
            if (chosen == 1)
                vqOpenURLString(vqProductPageAddress(u"/help"));
            else if (chosen == 2)
                vqOpenURLString(vqSupportPageUrl(details).toString(QUrl::FullyEncoded));
        },
        true);
}

// Replaces whatever was current without looking at it; a null pointer leaves no current library.
void setCurrentLibrary(const std::shared_ptr<QKFolvaraLibrary> &library)
{
    QMutexLocker locker(&currentLibraryLock);
    currentLibraryReference = library;
}

// The pointer is only compared, never followed. If library A closes after B became current,
// `current` is B, the comparison fails and B stays; a reference that has already expired is reset
// too.
void clearCurrentLibrary(const QKFolvaraLibrary *library)
{
    QMutexLocker locker(&currentLibraryLock);
    const auto current = currentLibraryReference.lock();
    if (!current || current.get() == library)
        currentLibraryReference.reset();
}

// The returned pointer shares ownership, so the library cannot go away while the caller uses it.
// Null when none is set or the last one is gone, which is logged in debug mode only.
std::shared_ptr<QKFolvaraLibrary> QKFolvaraLibrary::currentLibrary()
{
    QMutexLocker locker(&currentLibraryLock);
    std::shared_ptr<QKFolvaraLibrary> library = currentLibraryReference.lock();
    if (!library && vqDebugEnabled())
        vqLog().warning(QStringLiteral("#lib nil currentLibrary"));
    return library;
}

// Builds one "key = value" line per fact. The lines about the folder need a file URL and the
// "info" lines need a storage; without them those lines are missing and the rest still comes.
QString QKFolvaraLibrary::libraryInfo() const
{
    QStringList lines {QStringLiteral("dbEntriesCount = ") + QString::number(m_count),
                       QStringLiteral("observedFoldersCount = 0")};
    if (const std::optional<QUrl> url = fileURL()) {
        const QString path = url->toLocalFile();
        const QFileInfo folder(path);
        // Not every file system records a creation time; the line is left out then.
        if (folder.birthTime().isValid())
            lines.append(QStringLiteral("fsCDate = ") + folder.birthTime().toString(Qt::ISODate));
        qint64 size = 0;
        // Walks the whole folder tree on the calling thread, so the time grows with the number of
        // files. Hidden files are not in the sum, since the filter does not ask for them.
        QDirIterator files(path, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            size += files.fileInfo().size();
        }
        lines.append(QStringLiteral("fsSize = ") + QLocale::system().formattedDataSize(size));
        lines.append(
            QStringLiteral("fsPackage = ")
            + (platform::isPackageFolder(path) ? QStringLiteral("true") : QStringLiteral("false")));
        lines.append(QStringLiteral("fsPath = ")
                     + (path.isEmpty() ? QStringLiteral("unknown") : path));
    }
    if (m_storage) {
        try {
            // Read before any "info" line is appended, so a failed read leaves none of them
            // behind.
            const SyncInfoFile info = m_storage->readStorageInfoFile();
            lines.append(QStringLiteral("infoApiVersion = ") + QString::number(info.apiVersion));
            lines.append(QStringLiteral("infoCreateDate = ")
                         + QDateTime::fromSecsSinceEpoch(info.createDate).toString(Qt::ISODate));
            // Both the encryption block and its algorithm may be absent; either case reads
            // "plain".
            lines.append(QStringLiteral("infoEnc = ")
                         + (info.encryption && info.encryption->algorithm
                                ? *info.encryption->algorithm
                                : QStringLiteral("plain")));
        } catch (const std::exception &) {
            // Left out when the info file cannot be read.
        }
    }
    return lines.join(QLatin1Char('\n'));
}
