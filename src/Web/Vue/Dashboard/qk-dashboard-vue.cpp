/*
 * Adds native controls below the dashboard page and carries out their actions: export, report,
 * PDF, printing, the tax hand-off and the net amount switch. The actions can also arrive as window
 * commands, because the controller joins the window's supplemental targets while it is visible.
 * Export, report and tax work on the documents of the list, whereas PDF and printing take the
 * rendered page. Much of this is asynchronous, so callbacks hold weak pointers and test them again
 * before going on. The net switch is kept in the device's record of the library.
 */
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Export/Views/qk-report-controller.h"
#include "Export/Views/qk-report.h"
#include "Export/qk-export.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/flow-layout.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/QebKit/qk-alert.h"
#include "Platform/Workspace/workspace.h"
#include "Settings/UserDefaults/device-id.h"
#include "Web/Vue/Dashboard/tax-hand-off.h"
#include "Web/Webview/Views/drop-web-view.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <exception>

using platform::lc;

namespace {

// A4 portrait with 36-point margins, for the page as PDF and on paper alike.
QPageLayout dashboardPageLayout()
{
    // A4 measures about 595 by 842 points, so these margins leave roughly 523 by 770 for the page.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                       QPageLayout::Point);
}

std::vector<std::shared_ptr<DocumentSchema>> activeDocuments(const DashboardDocumentList *list)
{
    // A missing list becomes an empty one, so the callers need no branch of their own for it.
    return list ? list->activeRecords() : std::vector<std::shared_ptr<DocumentSchema>>();
}

const QString disclaimerText = QStringLiteral(
    "Folvara is trying its best to create reasonable values for the tax report. But it cannot be "
    "made responsible for the correctness and completeness of data! In any case you have to "
    "verify and complete the data personally again. For open questions please contact your "
    "accountant.");

} // namespace

QKDashboardVue::QKDashboardVue(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : QKDashboardVueWeb(std::move(library), parent)
{
    // The base constructors have finished by now, so virtual calls made from here reach this
    // class's overrides; from a base constructor they would not.
    didFinishInit();
}

QKDashboardVue::~QKDashboardVue() = default;

QWidget *QKDashboardVue::loadView()
{
    QWidget *container = QKDashboardVueWeb::loadView();
    // The appearance filter asks for the view, which is not there until this returns.
    container->removeEventFilter(this);
    auto *row = new QWidget(container);
    row->setObjectName(QStringLiteral("dashboardButtons"));
    // The buttons take a second line where the pane is narrow, instead of squeezing their texts.
    auto *buttons = new FlowLayout(row, 6);
    buttons->setContentsMargins(8, 6, 8, 6);
    // The row is the parent and so owns the buttons. The action is a member function pointer,
    // connected with this as receiver, which ends the connection when the controller goes.
    const auto addButton = [&](const QString &key, const QString &objectName, auto action) {
        auto *button = new QPushButton(lc(key), row);
        button->setObjectName(objectName);
        button->setFocusPolicy(Qt::StrongFocus);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("dashboard.export"), QStringLiteral("dashboardExport"),
              &QKDashboardVue::doExport);
    addButton(QStringLiteral("dashboard.report"), QStringLiteral("dashboardReport"),
              &QKDashboardVue::doReport);
    addButton(QStringLiteral("dashboard.pdf"), QStringLiteral("dashboardPDF"),
              &QKDashboardVue::doSaveDashboardAsPDF);
    addButton(QStringLiteral("dashboard.print"), QStringLiteral("dashboardPrint"),
              &QKDashboardVue::doPrintDashboard);
    m_taxButton = addButton(QStringLiteral("dashboard.tax"), QStringLiteral("dashboardTax"),
                            &QKDashboardVue::doTax);
    m_netSwitch = new QCheckBox(lc(QStringLiteral("dashboard.net")), row);
    m_netSwitch->setObjectName(QStringLiteral("dashboardNet"));
    // Set before the signal is connected, so showing the stored value does not write it back.
    m_netSwitch->setChecked(dashboardAmountsNet());
    connect(m_netSwitch, &QCheckBox::toggled, this, &QKDashboardVue::setDashboardAmountsNet);
    buttons->addWidget(m_netSwitch);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The row is placed below the page only if the container has a vertical box layout; with
    // another layout it remains a plain child.
    if (auto *layout = qobject_cast<QVBoxLayout *>(container->layout())) {
        layout->addWidget(row);
        layout->setStretch(0, 1); // the page takes what the buttons leave
        // Below about 240 points the page's totals cannot be read, so the pane asks the list's
        // split for that much and the document list gives way first. A spacer asks, not a
        // least width: at the window's least size the split may have less to give, and then
        // the buttons wrap inside what the pane has instead of sticking out of it.
        layout->addItem(new QSpacerItem(240, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    }
    // Decided once per loaded view; doTax() asks again each time.
    m_taxButton->setVisible(isSteuerAppInstalled());
    // Puts back the filter taken off above, now that the added widgets are in place.
    container->installEventFilter(this);
    return container;
}

void QKDashboardVue::setupViewVisible()
{
    joinWindowTargets(true);
    // The stored value may have changed while the view was hidden. If the switch flips here,
    // toggled calls setDashboardAmountsNet(), which finds the record already equal and leaves it
    // as it is.
    if (m_netSwitch)
        m_netSwitch->setChecked(dashboardAmountsNet());
    QKDashboardVueWeb::setupViewVisible();
}

void QKDashboardVue::cleanupViewVisible()
{
    // Runs before the base hides the view, while view()->window() can still lead to the window
    // that was joined.
    joinWindowTargets(false);
    QKDashboardVueWeb::cleanupViewVisible();
}

void QKDashboardVue::joinWindowTargets(bool join)
{
    if (!isViewLoaded())
        return;
    // The view may sit in a window of another class, or in none; then there are no targets to
    // join.
    auto *window = qobject_cast<QKFolvaraWindow *>(view()->window());
    if (!window)
        return;
    if (join)
        platform::SupplementalTargets::of(window)->addObject(this);
    else
        platform::SupplementalTargets::of(window)->removeObject(this);
}

void QKDashboardVue::performCleanup()
{
    if (didPerformCleanup())
        return;
    // Leaves the window's targets before the base tears down the web view, so that commands stop
    // coming to a controller without a page.
    joinWindowTargets(false);
    QKDashboardVueWeb::performCleanup();
}

namespace {

// The device's record of the library; the library's kept one unless its context has let it go
// (a reset), then the stored one.
std::shared_ptr<LocalSchema> localRecord(const QKFolvaraLibrary &library)
{
    std::shared_ptr<LocalSchema> local = library.settingsLocal();
    if (local && local->managedObjectContext())
        return local;
    // This lookup can find nothing, so both callers test the result.
    return vqGetRecordIncludingDeleted<LocalSchema>(library.mainContext().get(), vqDeviceId());
}

} // namespace

bool QKDashboardVue::dashboardAmountsNet() const
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const std::shared_ptr<LocalSchema> local = lib ? localRecord(*lib) : nullptr;
    // Without a library or a record the answer is false, so the switch starts unchecked.
    return local && local->lDashboardAmountsNet();
}

void QKDashboardVue::setDashboardAmountsNet(bool net)
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    if (!lib)
        return;
    if (const std::shared_ptr<LocalSchema> local = localRecord(*lib)) {
        // An equal value is not assigned again, which keeps the record unmodified when
        // setupViewVisible() merely refreshes the switch.
        if (local->lDashboardAmountsNet() != net)
            local->setLDashboardAmountsNet(net);
    }
    if (const auto moc = lib->mainContext())
        vqSaveAndHandleError(*moc);
}

bool QKDashboardVue::handlesCommand(const QString &command) const
{
    // This list and the branches of performCommand() must stay in step: a command named just here
    // would be accepted and then do nothing.
    return command == doExportCommand || command == doReportCommand
        || command == doSaveDashboardAsPDFCommand || command == doPrintDashboardCommand
        || command == doTaxCommand;
}

void QKDashboardVue::performCommand(const QString &command, QObject *)
{
    if (command == doExportCommand)
        doExport();
    else if (command == doReportCommand)
        doReport();
    else if (command == doSaveDashboardAsPDFCommand)
        doSaveDashboardAsPDF();
    else if (command == doPrintDashboardCommand)
        doPrintDashboard();
    else if (command == doTaxCommand)
        doTax();
}

void QKDashboardVue::doExport()
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    if (!lib || !isViewLoaded() || !view()->window())
        return;
    // Made on first use and kept for later exports, bound to the library of that first call.
    if (!m_export)
        m_export = std::make_shared<QKExport>(lib);
    m_export->showExportDialog(activeDocuments(documentList()), view()->window());
}

void QKDashboardVue::doReport()
{
    const std::shared_ptr<QKReport> report = QKReport::of(library());
    if (!report)
        return;
    // Unlike the export, the report also opens without a loaded view and then gets no parent
    // window.
    report->showReport(activeDocuments(documentList()),
                       isViewLoaded() ? view()->window() : nullptr);
}

// Works in steps: scroll the page to its top by script, wait for the script's answer, repaint,
// pause, and then render to PDF. If the web view disappears on the way, the chain stops and done
// is not called, so callers must not count on an answer.
void QKDashboardVue::createPDF(std::function<void(const QByteArray &pdf)> done)
{
    DropWebView *web = webView();
    if (!web)
        return;
    const QPointer<QKDashboardVue> self(this);
    web->page()->runJavaScript(QStringLiteral("  window.scrollTo(0, 0);"),
                               [self, done = std::move(done)](const QVariant &) {
                                   // Clean-up can take the web view away while the controller
                                   // still exists, so both are tested after each wait.
                                   if (!self || !self->webView())
                                       return;
                                   self->webView()->update();
                                   // The 100 ms give the page time to draw at its new scroll
                                   // position. Passing self as context drops the timer if the
                                   // controller is destroyed first.
                                   QTimer::singleShot(100, self, [self, done] {
                                       if (!self || !self->webView())
                                           return;
                                       self->webView()->page()->printToPdf(
                                           [done](const QByteArray &pdf) { done(pdf); },
                                           dashboardPageLayout());
                                   });
                               });
}

void QKDashboardVue::doSaveDashboardAsPDF()
{
    const QPointer<QKDashboardVue> self(this);
    createPDF([self](const QByteArray &pdf) {
        if (!self)
            return;
        // Qt reports a failed rendering as empty data, not as an error; the user is then offered
        // the print dialog instead.
        if (pdf.isEmpty()) {
            vqLog().error(QStringLiteral(
                "WKWebView.createPDF failed, falling back to native print: no PDF data"));
            self->printDashboard();
            return;
        }
        self->savePDF(pdf, QStringLiteral("Dashboard.pdf"),
                      QStringLiteral("Save Dashboard as PDF"));
    });
}

void QKDashboardVue::savePDF(const QByteArray &data, const QString &defaultName,
                             const QString &title)
{
    auto *panel = new QFileDialog(isViewLoaded() ? view()->window() : nullptr, title);
    panel->setObjectName(QStringLiteral("dashboardPdfPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    // A name typed as "Totals" is saved as "Totals.pdf".
    panel->setDefaultSuffix(QStringLiteral("pdf"));
    panel->selectFile(defaultName);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The handler holds the bytes and not the controller, so a panel that is still open can save
    // even after the dashboard has gone.
    connect(panel, &QDialog::finished, panel, [panel, data](int result) {
        const QStringList files = panel->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty())
            return;
        // The failure is caught here because an exception must not leave a slot into Qt's event
        // loop; the user sees the reason in an alert.
        try {
            platform::writeFileAtomically(files.first(), data);
        } catch (const std::exception &error) {
            const QString reason = QString::fromUtf8(error.what());
            vqLog().warning(QStringLiteral("Failed to save PDF: ") + reason);
            vqShowAlert(lc(QStringLiteral("dashboard.pdfNotSaved")), reason);
        }
    });
    panel->open();
}

void QKDashboardVue::doPrintDashboard()
{
    printDashboard();
}

void QKDashboardVue::printDashboard()
{
    DropWebView *web = webView();
    if (!web)
        return;
    web->update();
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    // The dialog works on this same printer, so the layout is set first as its starting point, and
    // what the user changes there reaches print() below.
    printer->setPageLayout(dashboardPageLayout());
    auto *dialog = new QPrintDialog(printer.get(), web->window());
    dialog->setObjectName(QStringLiteral("dashboardPrintDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<DropWebView> target(web);
    // A weak pointer to the web view is captured because the page can be torn down while the
    // dialog is open; accepting then prints nothing.
    connect(dialog, &QDialog::finished, this, [target, printer](int result) {
        if (result != QDialog::Accepted || !target)
            return;
        // The printer must outlive the job, which ends with printFinished.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            target, &QWebEngineView::printFinished, target, [printer, connection](bool ok) {
                if (!ok)
                    vqLog().warning(QStringLiteral("#web Printing the dashboard failed"));
                // Disconnecting makes the handler run for one job and releases its hold on the
                // printer. The connection sits behind a shared pointer because its value is known
                // only after connect() has returned.
                QObject::disconnect(*connection);
            });
        // print() returns before the job is done, so the handler is connected beforehand and
        // cannot miss the signal.
        target->print(printer.get());
    });
    dialog->open();
}

bool QKDashboardVue::isSteuerAppInstalled()
{
    return platform::Workspace::applicationForId(TaxHandOff::desktopId()).has_value();
}

void QKDashboardVue::doTax()
{
    exportTaxToSteuerApp();
}

void QKDashboardVue::exportTaxToSteuerApp()
{
    // Looked up again because the button's visibility was settled when the view loaded, and
    // because the command can arrive without the button.
    const std::optional<platform::DesktopApplication> application
        = platform::Workspace::applicationForId(TaxHandOff::desktopId());
    if (!application) {
        const QString text
            = lc(QStringLiteral("Folvara supports German VAT registration through the third party "
                                "app Steuerklärung.app."))
            + QStringLiteral("\n\n") + lc(QStringLiteral("Open product homepage?"));
        // Whichever answer is given, the hand-off ends here, since no application is there to
        // receive a file.
        if (platform::QKAlert::alertWithTitle(lc(QStringLiteral("VAT-Tax")), text, true))
            QDesktopServices::openUrl(TaxHandOff::homepage());
        return;
    }
    if (!TaxHandOff::disclaimerAccepted()) {
        // The same translated string is shown, logged and stored with the acceptance, so the
        // record matches what the user read.
        const QString shown = lc(disclaimerText);
        const std::shared_ptr<platform::AlertPresenter> presenter = platform::alertPresenter();
        // If the question cannot be asked, that is not taken as consent: nothing is recorded and
        // no file is written.
        if (!presenter) {
            vqLog().warning(QStringLiteral("#tax No alert presenter for the disclaimer"));
            return;
        }
        const int choice
            = presenter->choose(lc(QStringLiteral("Disclaimer of Liability")), shown,
                                {lc(QStringLiteral("Accept")), lc(QStringLiteral("Decline"))});
        // The choice is the position in the list of buttons: 0 is Accept, and any other value
        // counts as declined.
        if (choice != 0) {
            TaxHandOff::declineDisclaimer();
            vqLog().info(QStringLiteral("User declined the following term: ") + shown);
            return;
        }
        vqLog().info(QStringLiteral("User accepted the following term: ") + shown);
        TaxHandOff::acceptDisclaimer(shown, QDateTime::currentDateTimeUtc());
    }

    QList<TaxHandOffDocument> documents;
    // With nothing selected, activeRecords() gives all listed documents, so the tax figures then
    // cover the whole list.
    for (const auto &document : activeDocuments(documentList()))
        documents.append(TaxHandOffDocument::of(*document));
    const std::optional<TaxReturnFigures> figures = TaxHandOff::figures(documents);
    // When no figures result, the method ends without a message, before any file is written.
    if (!figures)
        return;
    QUrl file;
    try {
        file = TaxHandOff::writeFile(*figures);
    } catch (const TaxHandOffError &error) {
        vqLog().warning(QStringLiteral("#tax The tax file could not be written: ")
                        + error.message());
        vqShowAlert(lc(QStringLiteral("dashboard.taxFileNotWritten")), error.message());
        // Returning here keeps the tax application from being started without its file.
        return;
    }
    QString reason;
    // The file is already written at this point, and a failed start does not remove it; the alert
    // passes on the reason that openFile() supplied.
    if (!platform::Workspace::openFile(file.toLocalFile(), *application, &reason)) {
        vqLog().warning(QStringLiteral("#tax The tax application did not start: ") + reason);
        vqShowAlert(lc(QStringLiteral("dashboard.taxAppDidNotOpen")), reason);
    }
}
