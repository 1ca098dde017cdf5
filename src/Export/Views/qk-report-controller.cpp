/*
 * Runs the report sheet: options, title and columns on the left, a live preview on the right, and
 * saving or printing of the result. A change of an option or column is stored in the library's
 * local settings and builds a fresh print document for the preview. Output takes the current print
 * document; with attachments, the report goes to a temporary file first and a queued operation
 * joins the documents' PDFs to it. Once the sheet has ended the controller deletes itself, but not
 * before queued work and a pending print are over.
 */
#include "Export/Views/qk-report-controller.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Export/Views/columns-config-view.h"
#include "Export/Views/sf-print-clip-view.h"
#include "Export/column-config.h"
#include "Export/columns-config-export-helper.h"
#include "Export/columns-config-view-model.h"
#include "Export/pdf-export.h"
#include "Export/print-kit-user-interface.h"
#include "Export/qk-export.h"
#include "Export/qk-print-document-section-default.h"
#include "Export/sf-print-document.h"
#include "Export/sf-print-paper.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/view-helpers.h"
#include "Platform/Files/trash.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebKit/qeb-localize.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The options' check boxes: their names (the settings' keys) and labels.
struct OptionBox
{
    const char *name;
    const char *label;
    // The member pointer lets one table drive the creation, the display and the change of each
    // option, so a new check box needs just a new row.
    bool ReportOptions::*option;
};
constexpr OptionBox optionBoxes[] = {
    {"lReportSum", "Show sum", &ReportOptions::showSum},
    {"lReportSign", "Show sign", &ReportOptions::showSign},
    {"lReportLandscape", "Landscape", &ReportOptions::showLandscape},
    {"lReportAttach", "Attach documents", &ReportOptions::attach},
    {"lReportAttachFormatted", "Attach formatted", &ReportOptions::attachFormatted},
};

std::optional<QUrl> temporaryPDFName()
{
    return platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
        QStringLiteral("pdf"));
}

void removeFile(const QUrl &url)
{
    QFile::remove(url.toLocalFile()); // a failed delete is of no consequence
}

} // namespace

// The library is held weakly, so the controller doesn't keep it open; each use locks it and copes
// with its absence.
QKReportController::QKReportController(std::weak_ptr<QKFolvaraLibrary> library, QObject *parent)
    : QObject(parent), m_library(std::move(library)), m_baseFont(reportBaseFont())
{ }

QKReportController::~QKReportController()
{
    // A controller that its window owns goes with the window.
    if (m_window && parent() != m_window)
        delete m_window;
}

QCheckBox *QKReportController::optionBox(const QString &name) const
{
    return m_boxes.value(name);
}

void QKReportController::beginSheet(QWidget *parent, const Documents &documents,
                                    std::function<void()> ended)
{
    // Stored before the window exists, since any way of closing the sheet leads to endSheet(),
    // which calls it. open() returns at once, so the end is reported through this callback alone.
    m_ended = std::move(ended);
    buildWindow(parent, documents);
    m_window->open();
}

void QKReportController::buildWindow(QWidget *parent, const Documents &documents)
{
    delete m_window;
    m_window = new QDialog(parent);
    m_window->setWindowTitle(vqLocalized(QStringLiteral("Report")));
    m_window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_window->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_window->resize(1100, 760);

    // The window is the parent, so the column model is destroyed together with the widgets that
    // show it.
    m_columns = new ColumnsConfigViewModel(m_library, m_window);
    if (const auto library = m_library.lock()) {
        if (const auto local = library->settingsLocal())
            m_columns->loadColumns(savedColumnList(local->vqReportColumns()));
    }
    // Connected after the saved columns are loaded, so that loading doesn't count as a change and
    // write the settings back.
    m_columns->onChange = [this](const QVariantList &) { didChangeColConfig(); };

    auto *layout = new QHBoxLayout(m_window);
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(vqLocalized(QStringLiteral("report.title"))));
    m_title = new QLineEdit;
    m_title->setPlaceholderText(vqLocalized(QStringLiteral("Report title")));
    side->addWidget(m_title);
    for (const OptionBox &box : optionBoxes) {
        auto *check = new QCheckBox(vqLocalized(QString::fromLatin1(box.label)));
        check->setObjectName(QString::fromLatin1(box.name));
        m_boxes.insert(QString::fromLatin1(box.name), check);
        side->addWidget(check);
        // A copy of the member pointer, because the loop's reference is gone by the time the box
        // is toggled.
        const auto option = box.option;
        connect(check, &QCheckBox::toggled, this,
                [this, option](bool on) { setOption(option, on); });
    }
    side->addWidget(new QLabel(vqLocalized(QStringLiteral("report.columns"))));
    m_columnsView = new ColumnsConfigView(m_columns);
    side->addWidget(m_columnsView, 1);
    m_conversionNote = new QLabel;
    m_conversionNote->setObjectName(QStringLiteral("conversionNote"));
    m_conversionNote->setWordWrap(true);
    m_conversionNote->hide();
    side->addWidget(m_conversionNote);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(vqLocalized(QStringLiteral("Cancel")));
    auto *save = new QPushButton(vqLocalized(QStringLiteral("Save…")));
    auto *print = new QPushButton(vqLocalized(QStringLiteral("Print…")));
    print->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(print);
    side->addLayout(buttons);
    auto *sideWidget = new QWidget;
    sideWidget->setLayout(side);
    sideWidget->setFixedWidth(300);
    layout->addWidget(sideWidget);
    m_preview = new SFPrintClipView;
    layout->addWidget(m_preview, 1);

    // Fires on Return or when the field loses the focus, so the report isn't rebuilt at each
    // keystroke.
    connect(m_title, &QLineEdit::editingFinished, this,
            [this] { setTitleString(m_title->text()); });
    connect(cancel, &QPushButton::clicked, this, &QKReportController::doCancel);
    connect(save, &QPushButton::clicked, this, &QKReportController::doSaveDocument);
    connect(print, &QPushButton::clicked, this, &QKReportController::doPrintReport);
    // Escape and the window's close button arrive here, not at the Cancel button's slot.
    connect(m_window, &QDialog::rejected, this, [this] { endSheet(0); });

    // The options come before the documents: setRepresentedObject() builds the report, and that
    // first build should already use the stored options.
    loadSettings();
    setRepresentedObject(documents);
}

void QKReportController::loadSettings()
{
    const auto library = m_library.lock();
    const auto local = library ? library->settingsLocal() : nullptr;
    // Without a library or its local settings the options keep the values they have.
    if (!local)
        return;
    // While this is set, optionsChanged() updates the widgets but neither saves nor rebuilds.
    m_isInitializing = true;
    m_options = ReportOptions::load(*local);
    showOptions();
    m_isInitializing = false;
}

void QKReportController::showOptions()
{
    // Setting the text again would move the cursor to the end, so an equal title is left alone.
    if (m_title && m_title->text() != m_options.titleString) {
        const QSignalBlocker quiet(m_title);
        m_title->setText(m_options.titleString);
    }
    for (const OptionBox &box : optionBoxes) {
        if (QCheckBox *check = m_boxes.value(QString::fromLatin1(box.name))) {
            // Without the blocker, setChecked() would emit toggled and come back through
            // setOption() as if the user had clicked.
            const QSignalBlocker quiet(check);
            check->setChecked(m_options.*box.option);
        }
    }
}

void QKReportController::setRepresentedObject(const Documents &documents)
{
    m_documents = documents;
    // Done on the controller's own list before the build, so the report and the attachments work
    // with the same documents.
    DocumentSchema::uniquePromisedFileNames(m_documents, true);
    buildReport();
}

void QKReportController::setTitleString(const QString &title)
{
    // Leaving the field without a change also ends the editing; this check spares the save and
    // rebuild then.
    if (m_options.titleString == title)
        return;
    m_options.titleString = title;
    optionsChanged();
}

void QKReportController::setShowSum(bool on)
{
    setOption(&ReportOptions::showSum, on);
}
void QKReportController::setShowSign(bool on)
{
    setOption(&ReportOptions::showSign, on);
}
void QKReportController::setShowLandscape(bool on)
{
    setOption(&ReportOptions::showLandscape, on);
}
void QKReportController::setAttach(bool on)
{
    setOption(&ReportOptions::attach, on);
}
void QKReportController::setAttachFormatted(bool on)
{
    setOption(&ReportOptions::attachFormatted, on);
}

// The public setters and the check boxes meet here. An unchanged value stops at once, so a setter
// called with the current state costs no rebuild.
void QKReportController::setOption(bool ReportOptions::*option, bool on)
{
    if (m_options.*option == on)
        return;
    m_options.*option = on;
    optionsChanged();
}

void QKReportController::optionsChanged()
{
    // Brings the widgets into line when the change came from a setter and not from a click.
    showOptions();
    if (!m_isInitializing)
        saveSettingsAndRebuild();
}

void QKReportController::didChangeColConfig()
{
    saveSettingsAndRebuild();
}

void QKReportController::saveSettingsAndRebuild()
{
    const auto library = m_library.lock();
    const auto local = library ? library->settingsLocal() : nullptr;
    // Without settings or a column model nothing is stored, and the report isn't rebuilt either.
    if (!local || !m_columns)
        return;
    m_options.save(*local);
    local->setVqReportColumns(m_columns->columnDictionaries());
    buildReport();
}

void QKReportController::buildReport()
{
    // An early return leaves the previous print document and preview in place.
    if (m_documents.empty() || !m_columns)
        return;
    const SFPrintPaper paper = SFPrintPaper::defaultPaper();
    if (paper.size().isEmpty())
        return;
    const QVariantList columns = m_columns->columnDictionaries();
    const auto section = buildReportSection(m_documents, columns, m_options, m_baseFont, paper);
    if (m_conversionNote) {
        QStringList ids;
        for (const QVariant &entry : columns) {
            const QVariantMap column = entry.toMap();
            // Hidden columns don't appear in the report, so a missing conversion there is not
            // worth a note.
            if (!column.value(QStringLiteral("hidden")).toBool())
                ids.append(column.value(QStringLiteral("id")).toString());
        }
        // The first document's default currency stands for the whole report; the list is known not
        // to be empty here.
        const QString currency = m_documents.front()->defaultCurrencyCode();
        const QString note = ColumnsConfigExportHelper::lackingConversionNote(
            ColumnsConfigExportHelper::rowsLackingConversion(m_documents, ids, currency), currency);
        m_conversionNote->setText(note);
        m_conversionNote->setVisible(!note.isEmpty());
    }
    // Each build makes a new document instead of changing the old one. Output that has already
    // started keeps its own shared pointer and isn't disturbed by later changes.
    auto document = std::make_shared<SFPrintDocument>();
    document->setSections({section});
    m_printDocument = document;
    if (m_preview)
        m_preview->setDocument(document); // which starts the rendering
    else
        document->documentView();
}

// `url` is where the file goes; without one, printing with attachments uses a temporary file.
// Without attachments the print document prints or writes itself.
void QKReportController::doPDF(const std::optional<QUrl> &url, bool print)
{
    // Ending the editing can commit a new title and so replace m_printDocument, hence it comes
    // before the pointer is copied.
    if (m_window)
        vqForceEndEditing(m_window);
    if (m_documents.empty() || !m_printDocument)
        return;
    const auto document = m_printDocument;
    if (!m_options.attach) {
        if (print) {
            document->printDocument();
            endSheet(1);
        } else if (url) {
            document->writeToURL(*url);
        }
        return;
    }
    // Two files are needed: the bare report, which is removed after the join, and the joined
    // result at the target.
    const std::optional<QUrl> target = url ? url : temporaryPDFName();
    const std::optional<QUrl> reportFile = temporaryPDFName();
    if (!target || !reportFile) {
        vqLog().error(QStringLiteral("Failed to create temp URLs for PDF export"));
        return;
    }
    document->writeToURL(*reportFile);
    // Queued on the print document's own queue after writeToURL(), because the operation reads the
    // file written there. Documents and options are captured by value, so changes made in the
    // sheet meanwhile don't reach this output.
    document->operationQueue().addOperation([controller = QPointer<QKReportController>(this),
                                             documents = m_documents, reportFile = *reportFile,
                                             target = *target, print,
                                             callerGaveURL = url.has_value(),
                                             formatted = m_options.attachFormatted] {
        attachDocuments(controller, documents, reportFile, target, print, callerGaveURL, formatted);
    });
    releaseWhenIdle();
}

// Runs as a queued operation, away from the main thread. What touches the controller, the library
// or the documents hops to the main thread, while reading files and joining stay here.
void QKReportController::attachDocuments(QPointer<QKReportController> controller,
                                         Documents documents, QUrl reportFile, QUrl target,
                                         bool print, bool callerGaveURL, bool formatted)
{
    // The controller lives on the main thread and may be deleted there at any moment, so its
    // pointer is tested there as well.
    if (!vqSyncOnMain([&] { return bool(controller); }))
        return;
    QFile report(reportFile.toLocalFile());
    if (!report.open(QIODevice::ReadOnly)) {
        removeFile(reportFile);
        return;
    }
    // The report is the first item, and the attachments follow in the order of the documents.
    QList<QByteArray> items {report.readAll()};
    report.close();
    if (!formatted) {
        vqSyncOnMain([&] {
            for (const auto &document : documents) {
                // A null document or one without data is left out, and the others are still
                // attached.
                if (const auto bytes = document ? document->vqAssetData() : std::nullopt)
                    items.append(*bytes);
            }
        });
    } else if (const std::optional<QUrl> formattedFile = temporaryPDFName()) {
        vqSyncOnMain([&] {
            // Asked again, since the controller can disappear between two hops to the main thread.
            // The library may be gone too, and then no formatted file is written.
            if (!controller)
                return;
            if (const auto library = controller->m_library.lock())
                QKExport(library).pdf(documents, false, true, true, *formattedFile);
        });
        QFile file(formattedFile->toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            items.append(file.readAll());
        file.close();
        removeFile(*formattedFile);
    }
    writeJoinedPDF(target, items, false);
    removeFile(reportFile);
    vqSyncOnMain([&] {
        if (!controller)
            return;
        if (controller->m_printDocument)
            controller->m_printDocument->dismissProgressWindow();
        if (print)
            controller->printJoinedPDF(target, formatted,
                                       callerGaveURL ? std::nullopt : std::optional<QUrl>(target));
    });
}

void QKReportController::printJoinedPDF(const QUrl &url, bool formatted,
                                        const std::optional<QUrl> &cleanupURL)
{
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    PDFPrintJob job;
    job.pdf = file.readAll();
    // Bytes that can't be read as a PDF end here, before a print job is handed to the interface.
    if (!platform::PDFDocument::fromData(job.pdf))
        return;
    if (!m_printDocument->sections().isEmpty())
        job.paperSize = m_printDocument->sections().first()->pageSize;
    job.landscape = m_options.showLandscape;
    // Plain attachments come with any page size and are shrunk to the paper where needed;
    // formatted ones are printed at their own size.
    job.scaleToFit = !formatted;
    job.jobTitle = platform::lc(QStringLiteral("Folvara Report"));
    job.window = m_window;
    // Also marks the print as pending: releaseWhenIdle() keeps the controller alive while this is
    // set.
    m_pendingCleanupURL = cleanupURL;
    const QPointer<QKReportController> self = this;
    job.done = [self](bool) {
        if (!self)
            return;
        // The exchange clears the mark first, so the file is removed once and the
        // releaseWhenIdle() below no longer sees this print as pending.
        if (const auto cleanup = std::exchange(self->m_pendingCleanupURL, std::nullopt))
            removeFile(*cleanup);
        self->releaseWhenIdle();
    };
    const auto ui = printKitUserInterface().get();
    // With no interface installed the callback is run by hand; otherwise the temporary file would
    // stay and the controller would wait for ever.
    if (!ui) {
        job.done(false);
        return;
    }
    ui->printPDF(std::move(job));
}

// `after` runs once the panel has closed, also when the user cancelled it, or at once when no
// interface is installed. An empty function is allowed.
void QKReportController::saveReport(std::function<void()> after)
{
    if (m_window)
        vqForceEndEditing(m_window);
    const auto library = m_library.lock();
    const std::optional<QUrl> libraryURL = library ? library->fileURL() : std::nullopt;
    // completeBaseName() drops just the last suffix: "My.Books.lib" gives "My.Books", followed by
    // the localized " Report".
    const QString name = (libraryURL ? QFileInfo(libraryURL->toLocalFile()).completeBaseName()
                                     : QStringLiteral("Folvara"))
        + vqLocalized(QStringLiteral(" Report"));
    const auto ui = printKitUserInterface().get();
    if (!ui) {
        if (after)
            after();
        return;
    }
    const QPointer<QKReportController> self = this;
    ui->showSavePDFPanel(m_window, name, [self, after](const std::optional<QUrl> &chosen) {
        if (self && chosen) {
            const QString path = chosen->toLocalFile();
            // The old file goes to the trash before writing, since the panel doesn't ask about
            // overwriting.
            if (QFileInfo::exists(path))
                platform::moveToTrash(path); // a failure is of no consequence
            self->doPDF(*chosen, false);
        }
        if (self && after)
            after();
    });
}

void QKReportController::doSaveDocument()
{
    if (m_window)
        vqForceEndEditing(m_window);
    // A bare `this` will do, because saveReport() calls back either at once or after testing that
    // the controller still exists.
    saveReport([this] { endSheet(2); });
}

void QKReportController::saveDocumentAs()
{
    saveReport({});
}

void QKReportController::doPrintReport()
{
    doPDF(std::nullopt, true);
}

void QKReportController::doCancel()
{
    endSheet(0);
}

void QKReportController::endSheet(int)
{
    // Several ways lead here, such as a button and the dialog's rejected signal. The first one
    // counts, and the flag is set before hiding so that a call arriving meanwhile returns.
    if (m_sheetEnded)
        return;
    m_sheetEnded = true;
    if (m_window)
        m_window->hide();
    // Moved out of the member before the call, so the callback can run just once and what it
    // captured is let go afterwards.
    if (auto ended = std::exchange(m_ended, nullptr))
        ended();
    releaseWhenIdle();
}

void QKReportController::releaseWhenIdle()
{
    if (!m_sheetEnded)
        return;
    // Two things hold the controller back: operations still in the print document's queue and a
    // temporary file that waits for the print to finish.
    const bool busy = (m_printDocument && m_printDocument->operationCount() > 0)
        || m_pendingCleanupURL.has_value();
    if (!busy) {
        // Deferred to the event loop, because callers such as endSheet() are still running inside
        // this object.
        deleteLater();
        return;
    }
    // Asked again once the queued work has ended.
    const QPointer<QKReportController> self = this;
    // The timer repeats the question every 100 ms while work remains, and it falls away if the
    // controller is deleted first.
    QTimer::singleShot(100, this, [self] {
        if (self)
            self->releaseWhenIdle();
    });
}
