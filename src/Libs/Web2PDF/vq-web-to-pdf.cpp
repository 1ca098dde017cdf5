/*
 * Renders HTML or an address to PDF by splitting the work between a blocked worker and a job on
 * the main thread. performSync() posts a PageJob and waits on a shared Conversion, while the job
 * loads the page, polls its remote images, prints and delivers through Conversion::finish().
 * Success, failure and the job's own destruction all report there, and the first report counts.
 * The abandoned flag travels the other way: the job looks at it when it starts, at image checks
 * and before printing.
 */
#include "Libs/Web2PDF/vq-web-to-pdf.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/thread-mailbox.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// The longest data address the web engine loads; larger content goes through a file.
constexpr qsizetype maxDataUrlLength = 2 * 1024 * 1024 - 64;

// Counts the page's remote images: all of them, those loaded, and those settled (loaded, or
// failed for good, which no waiting changes). Runs in a world of its own, so it works while
// the page's scripts are off.
const QString imageCheckScript = QStringLiteral(R"((function() {
    var total = 0, loaded = 0, settled = 0;
    var images = document.images;
    for (var i = 0; i < images.length; i++) {
        var src = images[i].src || '';
        if (src.indexOf('http://') !== 0 && src.indexOf('https://') !== 0)
            continue;
        total++;
        if (images[i].complete) {
            settled++;
            if (images[i].naturalHeight !== 0)
                loaded++;
        }
    }
    return total + ':' + loaded + ':' + settled;
})())");

// What the waiting caller and the page's main-thread job share.
struct Conversion
{
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false; // guarded by lock
    std::optional<QByteArray> pdf; // guarded by lock
    bool abandoned = false; // guarded by lock: the caller stopped waiting

    // The first call decides the result and later ones return early. That lets ~PageJob() report
    // "nothing" without asking whether a PDF was already delivered.
    void finish(std::optional<QByteArray> result)
    {
        {
            // The inner scope releases the lock before notify_all(), so the woken caller does not
            // at once block on it again.
            std::lock_guard guard(lock);
            if (finished)
                return;
            finished = true;
            pdf = std::move(result);
        }
        changed.notify_all();
    }
    bool isAbandoned()
    {
        std::lock_guard guard(lock);
        return abandoned;
    }
};

class PolicyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    explicit PolicyInterceptor(WebLoadPolicy policy) : m_policy(std::move(policy)) { }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!m_policy.allows(info.requestUrl())) {
            // The query is left out of the logged address, so values passed in it do not reach the
            // log.
            vqLog().debug(QStringLiteral("vqWebToPDF: Refused to load ")
                          + info.requestUrl().toString(QUrl::RemoveQuery));
            info.block(true);
        }
    }

private:
    const WebLoadPolicy m_policy;
};

// One conversion on the main thread: the page, its profile, the timers. Deletes itself when
// the conversion ends or the caller gives up.
class PageJob : public QObject
{
public:
    PageJob(std::shared_ptr<Conversion> conversion, VqWebToPDF::Options options)
        : m_conversion(std::move(conversion)), m_options(std::move(options))
    { }

    ~PageJob() override
    {
        // Ended with the application: the caller stops waiting with nothing.
        m_conversion->finish(std::nullopt);
        // The page goes before its profile, which the engine insists on.
        m_page.reset();
        m_profile.reset();
        // Set only when writeTemporaryPage() succeeded. The file goes after the page that was
        // loaded from it.
        if (!m_tempFile.isEmpty())
            QFile::remove(m_tempFile);
    }

    // Reduces the action to either a target address or content to set directly, then builds the
    // profile, the interceptor and the page, and connects signals and timers before loading
    // begins.
    void start(const VqWebToPDF::LoadAction &action)
    {
        // The caller may have given up while this job was still queued for the main thread; then
        // no page is built at all.
        if (m_conversion->isAbandoned())
            return stop();
        WebLoadPolicy policy = m_options.loads;
        QUrl target;
        QByteArray content;
        QUrl base = action.url;
        switch (action.kind) {
        case VqWebToPDF::LoadAction::Kind::url:
            target = action.url;
            break;
        case VqWebToPDF::LoadAction::Kind::htmlString:
            content = action.text.toUtf8();
            // A text gets no base, whatever the action's url holds.
            base = QUrl();
            break;
        case VqWebToPDF::LoadAction::Kind::htmlData:
            content = action.data;
            break;
        }
        // Measured after percent-encoding, because setContent() passes the bytes on as a data
        // address, where an encoded byte takes three characters. 700,000 bytes that all need
        // encoding become 2,100,000 characters, over the limit of 2,097,088, although the raw size
        // is far below it.
        if (target.isEmpty() && content.toPercentEncoding().size() > maxDataUrlLength) {
            target = writeTemporaryPage(content, base);
            if (target.isEmpty())
                return finish(std::nullopt);
            // Without this entry the interceptor would refuse the job's own page, as file
            // addresses are blocked unless the policy names them or their folder.
            policy.readableFiles.append(target.toLocalFile());
        }

        // Off the record: no cookies, cache or history outlive the conversion.
        m_profile = std::make_unique<QWebEngineProfile>();
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // The interceptor takes its own copy of the policy, so the temporary file must have been
        // added before this line.
        m_interceptor = std::make_unique<PolicyInterceptor>(policy);
        m_profile->setUrlRequestInterceptor(m_interceptor.get());
        m_page = std::make_unique<QWebEnginePage>(m_profile.get());
        QWebEngineSettings *settings = m_page->settings();
        settings->setFontSize(QWebEngineSettings::DefaultFontSize, 16);
        settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, 14);
        settings->setDefaultTextEncoding(QStringLiteral("utf-8"));
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, m_options.javaScript);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        // A failed load ends the conversion instead of printing the engine's error page.
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                               policy.remoteLoads);
        // Reads the local policy rather than m_options.loads, so it is also true when the
        // temporary page is the only readable file. The interceptor still decides on the single
        // address.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls,
                               policy.readableFolder.has_value()
                                   || !policy.readableFiles.isEmpty());
        settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds,
                               m_options.printBackgrounds);

        connect(m_page.get(), &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo &info) { loadingChanged(info); });
        m_timeout.setSingleShot(true);
        // Fires even while the page is still loading and then prints what has arrived, instead of
        // ending with nothing.
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            vqLog().warning(QStringLiteral("vqWebToPDF: Timeout reached after %1 seconds")
                                .arg(double(m_options.pageTimeout.count()) / 1000.0));
            extractPDFAndFinish();
        });
        m_timeout.start(m_options.pageTimeout);
        // Only connected here; loadingChanged() starts this timer once the load has succeeded.
        connect(&m_imageCheck, &QTimer::timeout, this, [this] { checkImagesLoaded(); });

        if (!target.isEmpty())
            m_page->load(target);
        else
            m_page->setContent(content, QStringLiteral("text/html;charset=UTF-8"), base);
    }

    // The caller stopped waiting: nothing more is done for it.
    void stop()
    {
        // Set before the page is stopped, so that loadingChanged() ignores a status which the stop
        // itself reports.
        m_isFinished = true;
        m_imageCheck.stop();
        m_timeout.stop();
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
        // Deferred, because stop() can run inside one of this object's own timer calls.
        deleteLater();
    }

private:
    // Returns the file's address, or an empty one on failure, which start() turns into a result of
    // nothing. The base element is needed because a page loaded from a file would otherwise
    // resolve its relative references against the temporary folder.
    QUrl writeTemporaryPage(const QByteArray &content, const QUrl &base)
    {
        const auto url
            = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
                QStringLiteral("html"));
        if (!url) {
            vqLog().warning(QStringLiteral("vqWebToPDF: No temporary file for the page"));
            return {};
        }
        QFile file(url->toLocalFile());
        // A base element ahead of everything is moved into the head by the HTML parser.
        const QByteArray prefix = base.isEmpty()
            ? QByteArray()
            : "<base href=\"" + base.toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8() + "\">";
        // A short write counts as a failure, so a cut-off page is never loaded. flush() brings out
        // errors that buffering would hide and puts the bytes in place before the engine reads the
        // file.
        if (!file.open(QIODevice::WriteOnly) || file.write(prefix) != prefix.size()
            || file.write(content) != content.size() || !file.flush()) {
            // Logged before remove(), which can reset the error text.
            vqLog().warning(QStringLiteral("vqWebToPDF: Could not write the page: ")
                            + file.errorString());
            file.remove();
            return {};
        }
        // Recorded only after a complete write; from here on the destructor is responsible for
        // deleting the file.
        m_tempFile = file.fileName();
        return *url;
    }

    void loadingChanged(const QWebEngineLoadingInfo &info)
    {
        if (m_isFinished || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        // An HTTP answer of 400 or more is a failure whatever the load status says. A 404 that
        // brings a page of its own could otherwise be printed like a document.
        const bool errorStatus = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
            && info.errorCode() >= 400;
        if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus || errorStatus) {
            // An error page or a half page is no document: the conversion yields nothing.
            vqLog().warning(QStringLiteral("vqWebToPDF: Load failed: ")
                            + (info.errorString().isEmpty() ? QString::number(info.errorCode())
                                                            : info.errorString()));
            return finish(std::nullopt);
        }
        vqLog().debug(QStringLiteral("vqWebToPDF: Page finished loading"));
        // The first count comes one interval later, so even a page without images waits 500 ms by
        // default before it is printed.
        m_imageCheck.start(m_options.imageCheckInterval);
    }

    void checkImagesLoaded()
    {
        if (m_isFinished || !m_page)
            return;
        // A job that waits for images notices here that its caller has gone.
        if (m_conversion->isAbandoned())
            return stop();
        // The script's answer arrives later, when the job may already be deleted, so the callback
        // holds a guarded pointer instead of a bare one.
        QPointer<PageJob> self(this);
        m_page->runJavaScript(imageCheckScript, QWebEngineScript::ApplicationWorld,
                              [self](const QVariant &result) {
                                  if (self)
                                      self->imagesCounted(result.toString());
                              });
    }

    // Reads the script's "total:loaded:settled" text. "5:3:4" means one image failed and one is
    // still on its way: 4 is less than 5, so the timer asks again. "5:4:5" goes on to printing,
    // since the failed image will not change, and "0:0:0" does so at once.
    void imagesCounted(const QString &result)
    {
        // An answer to an earlier check can come in after the time-out has already begun printing.
        if (m_isFinished)
            return;
        const QStringList parts = result.split(u':');
        bool ok = parts.size() == 3;
        int counts[3] = {};
        for (int i = 0; ok && i < 3; ++i)
            counts[i] = parts[i].toInt(&ok);
        // An empty or malformed answer decides nothing. The image timer keeps running, so the next
        // check asks again, and the time-out still bounds the wait.
        if (!ok) {
            vqLog().debug(
                QStringLiteral("vqWebToPDF: Could not check images, will finish on next check"));
            return;
        }
        const auto [total, loaded, settled] = counts;
        vqLog().debug(QStringLiteral("vqWebToPDF: Images loaded %1/%2").arg(loaded).arg(total));
        if (total != 0 && settled < total)
            return;
        vqLog().info(QStringLiteral("vqWebToPDF: All %1 images loaded").arg(total));
        extractPDFAndFinish();
    }

    // Reached from the image count or from the time-out, whichever comes first; m_isFinished keeps
    // the page from being printed twice.
    void extractPDFAndFinish()
    {
        if (m_isFinished) {
            vqLog().debug(
                QStringLiteral("vqWebToPDF: extractPDFAndFinish called but already finished"));
            return;
        }
        if (m_conversion->isAbandoned())
            return stop();
        // Set before the PDF exists, because printToPdf() answers later and load reports or image
        // counts must not interfere meanwhile. With both timers stopped, it is the caller's
        // deadline that limits the wait for printing.
        m_isFinished = true;
        m_imageCheck.stop();
        m_timeout.stop();
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        // A4 with margins of 1 cm at the top, right and bottom and 2 cm at the left.
        const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                 QMarginsF(56.7, 28.35, 28.35, 28.35), QPageLayout::Point);
        QPointer<PageJob> self(this);
        m_page->printToPdf(
            [self](const QByteArray &pdf) {
                if (!self)
                    return;
                if (pdf.isEmpty())
                    vqLog().warning(QStringLiteral("vqWebToPDF: Print operation failed"));
                else
                    vqLog().info(QStringLiteral("vqWebToPDF: PDF created successfully (%1 bytes)")
                                     .arg(pdf.size()));
                // Empty bytes mean that printing failed. They become "none", so the caller does
                // not receive an empty PDF as a success.
                self->finish(pdf.isEmpty() ? std::nullopt : std::optional(pdf));
            },
            layout);
    }

    // Ends the job with a PDF or with nothing. Deletion is deferred because this runs inside
    // signals and callbacks of the page, which the destructor destroys.
    void finish(std::optional<QByteArray> pdf)
    {
        m_isFinished = true;
        m_imageCheck.stop();
        m_timeout.stop();
        m_conversion->finish(std::move(pdf));
        deleteLater();
    }

    // Shared with the waiting worker, so it stays valid whichever side ends first.
    std::shared_ptr<Conversion> m_conversion;
    const VqWebToPDF::Options m_options;
    std::unique_ptr<PolicyInterceptor> m_interceptor; // outlives the profile that uses it
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    QTimer m_timeout;
    QTimer m_imageCheck;
    QString m_tempFile;
    // True once the end is decided, which for printing is before the result is there. Main thread
    // only, unlike Conversion::finished.
    bool m_isFinished = false;
};

} // namespace

// The defaults of Options and WebLoadPolicy are already the strictest set, so loosening one of
// them loosens what a mail may do.
VqWebToPDF::Options VqWebToPDF::Options::forMail()
{
    return Options {};
}

VqWebToPDF::Options VqWebToPDF::Options::forLocalPage(const QString &folder)
{
    Options options;
    options.loads.remoteLoads = true;
    options.loads.readableFolder = folder;
    return options;
}

VqWebToPDF::Options VqWebToPDF::Options::forWebPage()
{
    Options options;
    options.javaScript = true;
    options.loads.remoteLoads = true;
    return options;
}

VqWebToPDF::LoadAction VqWebToPDF::loadHTMLData(const QByteArray &data, const QUrl &baseUrl)
{
    // Filled by position: kind, data, text, url. A change to the order of LoadAction's fields has
    // to be followed in all three load actions.
    return {LoadAction::Kind::htmlData, data, {}, baseUrl};
}

VqWebToPDF::LoadAction VqWebToPDF::loadHTMLString(const QString &html)
{
    return {LoadAction::Kind::htmlString, {}, html, {}};
}

VqWebToPDF::LoadAction VqWebToPDF::loadURL(const QUrl &url)
{
    return {LoadAction::Kind::url, {}, {}, url};
}

void VqWebToPDF::prepareProcessEnvironment()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() != 0)
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Compares whole words, so a longer flag that merely contains this text does not count as
    // present.
    if (flags.split(' ').contains("--no-sandbox"))
        return;
    // Flags already set are kept. With an empty variable the joined text starts with a blank,
    // which trimmed() removes.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
}

VqWebToPDF::VqWebToPDF() : VqWebToPDF(Options::forMail()) { }

VqWebToPDF::VqWebToPDF(Options options) : m_options(std::move(options))
{
    // The user default can only switch backgrounds off; when it is not true, the value in the
    // options stands.
    if (platform::UserDefaults::standard().boolValue(DefaultsKey::emailNoBackground))
        m_options.printBackgrounds = false;
}

// Posts the job, then sleeps in short steps until a result, the deadline or giveUp() ends the
// wait. The job may outlive this call, so it shares nothing with this object or the caller's
// stack.
std::optional<QByteArray> VqWebToPDF::performSync(const LoadAction &action,
                                                  const std::function<bool()> &giveUp)
{
    // A plain QCoreApplication is refused as well, since the page needs a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        vqLog().warning(QStringLiteral("vqWebToPDF: No application to render in"));
        return std::nullopt;
    }
    if (platform::QebQueue::isMain()) {
        // The page loads on the main thread, which this call would block.
        vqLog().warning(QStringLiteral("vqWebToPDF: Refused on the main thread"));
        return std::nullopt;
    }
    auto conversion = std::make_shared<Conversion>();
    // Copied for the posted job, which may run after this converter is gone.
    const Options options = m_options;
    platform::ThreadMailbox::mainThread().post([conversion, options, action] {
        // Owned by the application, so that it ends before the web engine does.
        auto *started = new PageJob(conversion, options);
        started->setParent(QCoreApplication::instance());
        started->start(action);
    });

    // By default 10 s plus 5 s, so 15 s from the moment of posting. The job's own 10 s begin only
    // when the main thread gets to it, so the grace has to cover that delay and the printing.
    const auto deadline
        = std::chrono::steady_clock::now() + m_options.pageTimeout + m_options.callerGrace;
    std::unique_lock guard(conversion->lock);
    while (!conversion->finished) {
        if (std::chrono::steady_clock::now() >= deadline) {
            vqLog().warning(QStringLiteral("vqWebToPDF: External timeout reached"));
            break;
        }
        if (giveUp) {
            // giveUp() is the caller's code and may take its time; running it unlocked lets the
            // job deliver its result meanwhile.
            guard.unlock();
            const bool stop = giveUp();
            guard.lock();
            if (stop)
                break;
        }
        // Wakes at the latest after 100 ms to look at the deadline and giveUp() again. The
        // condition is tested before sleeping, so a result delivered while the lock was open is
        // not missed.
        conversion->changed.wait_for(guard, std::chrono::milliseconds(100),
                                     [&] { return conversion->finished; });
    }
    // Tests the flag rather than how the loop ended: a PDF that arrived while giveUp() ran is
    // still returned. The lock is held from here to the return, so the job cannot finish between
    // the test and setting abandoned.
    if (!conversion->finished) {
        // The job sees this at its next step and ends itself.
        conversion->abandoned = true;
        return std::nullopt;
    }
    return conversion->pdf;
}
