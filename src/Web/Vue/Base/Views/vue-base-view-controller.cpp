/*
 * Joins a web view to a plugin host and lends that host the window for file panels. Set-up passes
 * the bridge and this surface to the host, connects its REST handler to the endpoint, and then
 * registers the plugins. Each appearance makes the host send "ready". Clean-up may be reached from
 * the owner, from prepareForDestruction() or from the destructor, and one flag lets the first
 * caller do the work.
 */
#include "Web/Vue/Base/Views/vue-base-view-controller.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Foundation/ut-type.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "Web/Webview/web-channel-endpoint.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>

namespace {

// Shows the panel as a sheet of its window and answers the chosen file, or none.
void openAsSheet(QFileDialog *dialog, VueHostSurface::Chosen done)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // QDialog emits finished for acceptance and for cancelling, so the caller gets its answer
    // either way. The result is tested too, because a cancelled dialog can still report a selected
    // file.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            done(QUrl::fromLocalFile(files.first()));
        else
            done(std::nullopt);
    });
    dialog->open();
}

} // namespace

VueBaseViewController::VueBaseViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                             QObject *parent)
    : WebViewController(std::move(library), parent)
{
    const QPointer<VueBaseViewController> self(this);
    // The host is shared and may outlive this controller, so its lookup goes through a weak
    // pointer and then answers no library.
    m_host = VueHost::create(
        [self]() -> std::shared_ptr<QKFolvaraLibrary> { return self ? self->library() : nullptr; });
}

VueBaseViewController::~VueBaseViewController()
{
    vqLog().debug(QStringLiteral("#deinit #web ") + QString::fromLatin1(metaObject()->className()));
    // In a destructor the virtual call stops at this class, so steps added by an override are not
    // reached from here.
    performCleanup();
}

void VueBaseViewController::prepareForDestruction()
{
    performCleanup();
    WebViewController::prepareForDestruction();
}

std::optional<QUrl> VueBaseViewController::startURL() const
{
    if (platform::UserDefaults::standard().boolValue(DefaultsKey::webappUseLocalhost))
        return QUrl(QStringLiteral("http://localhost:8080/index.html"));
    // The setting changes the scheme alone; host, port and path are the same in both cases.
    return QUrl(QStringLiteral("app-http://localhost:8080/index.html"));
}

void VueBaseViewController::setupWebView()
{
    WebViewController::setupWebView();
    vqLog().debug(QStringLiteral("#web setupWebView-base"));
    m_host->setBridge(bridge());
    m_host->setSurface(this);
    if (endpoint())
        endpoint()->setRest(m_host->rest());
    // Comes last, so that plugins being registered already find the bridge and the surface on the
    // host.
    m_host->setupPlugins();
}

void VueBaseViewController::setupViewVisible()
{
    WebViewController::setupViewVisible();
    vqLog().debug(QStringLiteral("#web setupViewVisible"));
    m_host->emitReady();
}

void VueBaseViewController::performCleanup()
{
    if (m_didPerformCleanup)
        return;
    // Set before the work, so a nested call returns at once and canShowPanels() already refuses.
    m_didPerformCleanup = true;
    vqLog().debug(QStringLiteral("#web performCleanup ")
                  + QString::fromLatin1(metaObject()->className()));
    m_host->performCleanup();
    tearDownWebView();
}

bool VueBaseViewController::canShowPanels() const
{
    // The two panel methods use webView()->window() without a check of their own, so callers ask
    // this first.
    return !m_didPerformCleanup && webView() && webView()->window()
        && webView()->window()->isVisible();
}

void VueBaseViewController::showSavePanel(const QString &proposedName, Chosen done)
{
    auto *dialog = new QFileDialog(webView()->window());
    dialog->setObjectName(QStringLiteral("vqSavePanel"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(proposedName);
    openAsSheet(dialog, std::move(done));
}

void VueBaseViewController::showOpenPanel(const std::optional<QStringList> &contentTypes,
                                          Chosen done)
{
    auto *dialog = new QFileDialog(webView()->window());
    dialog->setObjectName(QStringLiteral("vqOpenPanel"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Identifiers without a known type or extension are skipped. Extensions pdf and png give the
    // filter "*.pdf *.png"; if none is left, no filter is set and the panel shows all files.
    if (contentTypes && !contentTypes->isEmpty()) {
        QStringList patterns;
        for (const QString &identifier : *contentTypes) {
            if (const auto type = platform::UTType::fromIdentifier(identifier)) {
                if (const auto extension = type->preferredFilenameExtension())
                    patterns.append(QStringLiteral("*.") + *extension);
            }
        }
        if (!patterns.isEmpty())
            dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    openAsSheet(dialog, std::move(done));
}

bool VueBaseViewController::isOptionKeyDown() const
{
    // Asks the platform for the keys held now, not for the state at the last event Qt delivered.
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}
