/*
 * Replaces the open library by another and picks the one to open at start-up. A counter guards the
 * sequence: it is raised before the old documents are closed and lowered when the base class
 * reports the result, and a request arriving in between is refused. Opening the default library
 * goes through the same path, then either runs the caller's block or presents the error and shows
 * the chooser. The callbacks hold a bare `this`, so the controller must outlive an opening under
 * way.
 */
#include "App/qk-library-controller.h"

#include "App/qk-library-chooser.h"
#include "Library/document-read-error.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Document/document-error.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/user-defaults.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

QKLibraryController::QKLibraryController(DocumentFactory factory, platform::UserDefaults *defaults)
    : DocumentController(std::move(factory), defaults)
{ }

// `completion` is called without a test, so it must not be empty. A refused request leaves the
// stored URL, the chooser and the open documents as they are.
void QKLibraryController::openDocument(const QUrl &url, bool display,
                                       const OpenCompletion &completion)
{
    vqLog().info(QStringLiteral("#open Open document ") + url.toString());
    if (m_currentlyOpening >= 1) {
        const QString text = QStringLiteral("Cannot open %1 because another opening process is "
                                            "currently happening.")
                                 .arg(url.toString());
        vqLog().warning(QStringLiteral("#open ") + text);
        // The caller's continuation still runs, with the refusal.
        completion(
            nullptr, false,
            std::make_exception_ptr(platform::DocumentError(errorDomain, refusedCode, text)));
        return;
    }
    // Raised before the documents are closed, so that an open requested while they are closing is
    // refused too.
    ++m_currentlyOpening;
    defaults().set(lastOpenDocumentURLKey, url.toString());
    defaults().synchronize();
    if (m_chooser)
        m_chooser->closeChooser();

    // The flag from closing is ignored: the new library is opened whatever it says.
    closeAllDocuments([this, url, display, completion](bool) {
        vqLog().info(QStringLiteral("#open Did close previous document"));
        DocumentController::openDocument(
            url, display,
            [this, completion](std::shared_ptr<platform::Document> document, bool wasOpen,
                               std::exception_ptr error) {
                // Lowered before the completion runs, so the completion may itself open a library.
                // The max keeps the count from going negative if setCurrentlyOpening() has reset
                // it meanwhile: 0 stays 0, 1 becomes 0.
                m_currentlyOpening = std::max(m_currentlyOpening, 1) - 1;
                completion(std::move(document), wasOpen, std::move(error));
            });
    });
}

std::shared_ptr<platform::Document> QKLibraryController::openUntitledDocumentAndDisplay(bool)
{
    // Carries the same domain and code as a refused opening, so presentError() stays quiet about
    // it as well.
    throw platform::DocumentError(errorDomain, refusedCode, QStringLiteral("Message"));
}

// `error` must not be null, because std::rethrow_exception requires an exception; presentError()
// tests for that first.
bool QKLibraryController::isRefusal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::DocumentError &e) {
        return e.domain() == errorDomain && e.code() == refusedCode;
    } catch (...) {
        return false;
    }
}

bool QKLibraryController::presentError(const std::exception_ptr &failure)
{
    // Only the controller's own refusals stay quiet: a library's read error of the same code
    // (an invalid format) is the user's to see.
    if (!failure || isRefusal(failure))
        return false;
    vqLog().warning(QStringLiteral("Library Error ") + platform::documentErrorMessage(failure));
    // A folder that fails below the document layer (no info file, unreadable JSON) is shown as
    // what it is to the user, not a library; the technical text stays in the log.
    std::exception_ptr error = failure;
    // Rethrowing is the way to learn the type held by the pointer: a DocumentError passes through
    // the empty handler unchanged, anything else is replaced.
    try {
        std::rethrow_exception(failure);
    } catch (const platform::DocumentError &) {
    } catch (...) {
        error = std::make_exception_ptr(DocumentReadError(DocumentReadError::Code::invalidFormat));
    }
    const QString message = platform::documentErrorMessage(error);
    std::optional<QString> information;
    try {
        std::rethrow_exception(error);
    } catch (const platform::DocumentError &e) {
        // Blank parts are dropped before joining, so a reason without a suggestion gives one line
        // with no trailing break. With both blank, `information` stays unset.
        const QString details = QStringList({e.failureReason(), e.recoverySuggestion()})
                                    .filter(QRegularExpression(QStringLiteral("\\S")))
                                    .join(u'\n');
        if (!details.isEmpty())
            information = details;
    } catch (...) { }
    if (const auto presenter = platform::alertPresenter())
        presenter->showAlert(message, information);
    return false;
}

void QKLibraryController::openDefaultDocument(bool display, const std::function<void()> &block)
{
    vqLog().info(QStringLiteral("#open openDefaultDocumentAndDisplay"));
    // While an opening is still under way the block runs at once, so it cannot rely on a document
    // being there.
    if (!documents().empty() || m_currentlyOpening >= 1) {
        if (block)
            block();
        return;
    }
    const auto showChooser = [this] {
        if (m_chooser)
            m_chooser->openChooser();
    };
    QUrl url;
    // Only the newest recent library is tried. If it fails to open, the chooser follows, not the
    // next entry or the stored URL.
    if (const QList<QUrl> recent = recentDocumentURLs(); !recent.isEmpty()) {
        url = recent.front();
    } else {
        const std::optional<QString> stored = defaults().string(lastOpenDocumentURLKey);
        // Strict parsing makes malformed text an invalid URL, and the next test also turns away a
        // valid URL that is not a local file.
        const QUrl last = stored ? QUrl(*stored, QUrl::StrictMode) : QUrl();
        if (!last.isValid() || !last.isLocalFile()) {
            vqLog().warning(QStringLiteral("Last URL: ")
                            + stored.value_or(QStringLiteral("(none)")));
            showChooser();
            return;
        }
        url = last;
    }
    openDocument(url, display,
                 [this, block, showChooser](std::shared_ptr<platform::Document> document, bool,
                                            std::exception_ptr error) {
                     if (document) {
                         if (m_chooser)
                             m_chooser->closeChooser();
                         if (block)
                             block();
                         return;
                     }
                     presentError(error);
                     // openDocument() closed the chooser before the attempt, so it has to be
                     // brought back here.
                     showChooser();
                 });
}

QVariantList QKLibraryController::recentDocuments() const
{
    QVariantList entries;
    for (const QUrl &url : recentDocumentURLs()) {
        QString path = url.toLocalFile();
        // QFileInfo gives an empty file name for a path ending in a slash, so "/data/Books/" is
        // cut to "/data/Books" and titled "Books". The size test leaves the root "/" whole.
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        entries.append(QVariantMap {{QStringLiteral("title"), QFileInfo(path).fileName()},
                                    {QStringLiteral("path"), path},
                                    {QStringLiteral("url"), url}});
    }
    return entries;
}
