/*
 * Decides whether a link clicked in the history page may be opened, and opens it. Addresses pass
 * through a verdict drawn from scheme, existence, permissions and file type, and each refusal or
 * failure is shown to the user. Assets take another path: they are resolved through the library to
 * a local file, and a failure is reported by the return value without an alert.
 */
#include "Web/Vue/History/history-link-opener.h"

#include "Database/Assets/asset-store.h"
#include "Database/Assets/asset-url.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/display-path.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/url-open.h"
#include "Libs/LoggingCommon/logger.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// The types of the files a library holds and exports; everything a desktop would run or
// install (programs, scripts, desktop entries, archives) is outside it.
bool isDocumentType(const QMimeType &type)
{
    static const QStringList documentTypes {
        QStringLiteral("application/pdf"), QStringLiteral("message/rfc822"),
        QStringLiteral("application/xml"), QStringLiteral("text/xml"),
        QStringLiteral("image/png"),       QStringLiteral("image/jpeg"),
        QStringLiteral("image/tiff"),      QStringLiteral("image/heic"),
        QStringLiteral("image/heif"),      QStringLiteral("image/gif"),
        QStringLiteral("image/webp"),      QStringLiteral("image/bmp")};
    // Compares the exact type name and ignores inheritance, so image/svg+xml is not accepted for
    // being a kind of XML.
    return documentTypes.contains(type.name());
}

} // namespace

HistoryLinkOpener::Verdict HistoryLinkOpener::verdict(const QUrl &url)
{
    if (!url.isValid())
        return Verdict::refused;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? Verdict::refused : Verdict::open;
    if (scheme == QLatin1String("mailto"))
        return Verdict::open;
    // Text without a scheme, such as "invoice.pdf", ends here as well.
    if (scheme != QLatin1String("file"))
        return Verdict::refused;
    // Comes before the checks on the file itself, so that a vanished file is reported as missing
    // and not as refused.
    if (!vqIsExistingFile(url))
        return Verdict::missingFile;
    const QFileInfo info(url.toLocalFile());
    // The execute permission alone is enough to refuse, whatever the type.
    if (info.isExecutable())
        return Verdict::refused;
    // Name and content must agree on a document type: a script named "x.pdf" is refused too.
    const QMimeDatabase types;
    const QMimeType byName = types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    const QMimeType byContent = types.mimeTypeForFile(info, QMimeDatabase::MatchContent);
    // The two types may differ as long as both are on the list: a JPEG image named "scan.png"
    // still opens, while plain text named "scan.pdf" does not.
    return isDocumentType(byName) && (byContent == byName || isDocumentType(byContent))
        ? Verdict::open
        : Verdict::refused;
}

bool HistoryLinkOpener::openUrl(const QString &text)
{
    const QUrl url(text);
    switch (verdict(url)) {
    case Verdict::missingFile:
        vqShowAlert(vqLocalized(QStringLiteral("history.fileDoesNotExists")), displayPath(url));
        return false;
    case Verdict::refused:
        // Limits the log entry to 200 characters, as the text can be of any length; the alert
        // shows it whole.
        vqLog().warning(QStringLiteral("#history #web Refused to open ") + text.left(200));
        vqShowAlert(vqLocalized(QStringLiteral("history.urlDidNotOpen")), text);
        return false;
    case Verdict::open:
        break;
    }
    // A permitted address can still fail to open, which gives the same alert as a refusal.
    if (vqOpenURLString(text))
        return true;
    vqShowAlert(vqLocalized(QStringLiteral("history.urlDidNotOpen")), text);
    return false;
}

bool HistoryLinkOpener::openAsset(const std::shared_ptr<QKFolvaraLibrary> &library,
                                  const QString &url)
{
    if (!library) {
        vqLog().warning(
            QStringLiteral("#history #web on_openAsset No document available for opening asset"));
        return false;
    }
    // The prefix has to match in lower case, and the rest must parse as an asset address before
    // the library is asked for a file.
    if (!url.startsWith(QLatin1String("asset://")) || !assetInfoFromAssetUrl(url))
        return false;
    const std::optional<QUrl> file = vqAssetLocalFileUrl(*library, url);
    if (!file || !file->isLocalFile())
        return false;
    return QDesktopServices::openUrl(*file);
}

QString HistoryLinkOpener::displayPath(const QUrl &fileUrl)
{
    // path() is percent-decoded, so "My%20Scan.pdf" is shown as "My Scan.pdf".
    return vqDisplayPath(fileUrl.path());
}
