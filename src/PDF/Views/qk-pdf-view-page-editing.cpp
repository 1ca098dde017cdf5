// The page menu and the page commands of QKPDFView, and the queued store of an edited PDF.
#include "Database/CoreData/core-data-manager.h"
#include "Database/Schema/document-schema.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "PDF/Views/pdf-symbol-icons.h"
#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-view.h"
#include "PDF/Views/vq-context-menu-item.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Image/image-data.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QMutex>
#include <QScrollBar>

namespace {

const QString pdfType = QStringLiteral("application/pdf");

struct PageMenuEntry
{
    const char *title; // nullptr: a separator
    const QString *command;
    const char *symbol;
};

// The page menu below its title, in order.
const PageMenuEntry pageMenuEntries[] = {
    {nullptr, nullptr, nullptr},
    {"Move page up", &QKPDFCommand::pageMoveUp, "arrow.up.document"},
    {"Move page down", &QKPDFCommand::pageMoveDown, "arrow.down.document"},
    {nullptr, nullptr, nullptr},
    {"Rotate page to the left", &QKPDFCommand::rotateLeft, "rotate.left"},
    {"Rotate page to the right", &QKPDFCommand::rotateRight, "rotate.right"},
    {"Remove page", &QKPDFCommand::pageRemove, "trash"},
    {nullptr, nullptr, nullptr},
    {"Append PDF document...", &QKPDFCommand::appendPDF, "document.badge.plus"},
    {"Remove PDF document", &QKPDFCommand::removePDF, "document.badge.minus"},
};

QMutex &storeHookLock()
{
    static QMutex lock;
    return lock;
}

QKPDFView::StoreStepHook &storeHook()
{
    static QKPDFView::StoreStepHook hook;
    return hook;
}

// One queued store of a page edit.
struct StoreStep
{
    std::weak_ptr<QKFolvaraLibrary> library;
    QString uid;
    QByteArray bytes;
    QString label;
    // Told on the main thread when the step has finished: nothing, or why it stored nothing.
    std::function<void(const std::optional<QString> &failure)> report;
    // A later edit of the same document is queued: its bytes hold this edit too.
    std::atomic<bool> superseded {false};
};

// The newest store step queued for each document uid: the next one waits for it, so that the
// steps of one document land in the order of its edits whatever the queue runs at once.
// Main thread.
struct LastStoreStep
{
    std::weak_ptr<platform::Operation> operation;
    std::weak_ptr<StoreStep> step;
};
QHash<QString, LastStoreStep> &lastStoreSteps()
{
    static QHash<QString, LastStoreStep> steps;
    return steps;
}

// The bytes become the document's asset through a context of the step's thread. The step holds
// the library weakly and nothing of the view, so that an edit made just before its window
// closed is still stored; a closing library still takes it, a closed one cannot. Answers
// nothing when stored (or when the document is gone), else the reason for the user.
std::optional<QString> storeEdit(const StoreStep &step)
{
    QKPDFView::StoreStepHook hook;
    {
        QMutexLocker locker(&storeHookLock());
        hook = storeHook();
    }
    if (hook)
        hook(step.label);
    const QString closed = vqLocalized(QStringLiteral("pdf.edit.libraryClosed"));
    const std::shared_ptr<QKFolvaraLibrary> library = step.library.lock();
    if (!library || library->libraryState() == LibraryState::closed)
        return closed;
    const std::shared_ptr<VqCoreDataManager> manager = library->core();
    if (!manager || manager->closed())
        return closed;
    std::optional<QString> failure;
    const bool saved = manager->performAndWait([&](platform::ManagedObjectContext &moc) {
        const auto document = vqGetRecord<DocumentSchema>(&moc, step.uid);
        if (!document)
            return; // deleted meanwhile: there is nothing to keep in step with
        QString reason;
        if (!document->vqSetAssetData(step.bytes, step.label, pdfType, &reason))
            failure = reason;
    });
    if (failure)
        return failure;
    if (!saved)
        return vqLocalized(QStringLiteral("pdf.edit.notSaved"));
    return std::nullopt;
}

// The queue's operation of a store step. It runs also when cancelled: a closing library
// cancels its queue and waits for it, and an edit that the user saw must be stored before the
// close goes on (or refused, and said so). Of cancelled steps only the newest of a document
// stores, as it holds the others.
class StoreStepOperation : public platform::Operation
{
public:
    explicit StoreStepOperation(std::shared_ptr<StoreStep> step) : m_step(std::move(step)) { }

    void start() override
    {
        changeState(true, false);
        std::optional<QString> failure;
        if (!isCancelled() || !m_step->superseded.load()) {
            failure = storeEdit(*m_step);
            if (failure)
                vqLog().warning(QStringLiteral("#pdf savePDFChange: %1 of %2 not stored: %3")
                                    .arg(m_step->label, m_step->uid, *failure));
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [step = m_step, failure] { step->report(failure); },
            Qt::QueuedConnection);
        changeState(false, true);
    }
    bool isExecuting() const override { return m_executing.load(); }
    bool isFinished() const override { return m_finished.load(); }

private:
    // The change, announced: the did-change of "isFinished" releases the dependents and the
    // queue's barrier.
    void changeState(bool executing, bool finished)
    {
        if (finished)
            willChangeValueForKey(isFinishedKey);
        willChangeValueForKey(isExecutingKey);
        m_executing = executing;
        m_finished = finished;
        didChangeValueForKey(isExecutingKey);
        if (finished)
            didChangeValueForKey(isFinishedKey);
    }

    const std::shared_ptr<StoreStep> m_step;
    std::atomic<bool> m_executing {false};
    std::atomic<bool> m_finished {false};
};

} // namespace

void QKPDFView::setStoreStepHook(StoreStepHook hook)
{
    QMutexLocker locker(&storeHookLock());
    storeHook() = std::move(hook);
}

// --- the page menu

QMenu *QKPDFView::pageMenu(bool withIcons)
{
    auto *menu = new QMenu(this);
    if (auto *libraryWindow = qobject_cast<QKFolvaraWindow *>(window()))
        libraryWindow->setAllowContinuity(false);
    const int count = m_document ? m_document->pageCount() : 0;
    const int page = currentPageIndex;
    auto *title = new VqContextMenuItem(
        vqLocalizedFormat(QStringLiteral("Page %d of %d"), {page + 1, count}), QString(), this,
        page, menu);
    title->setEnabled(false);
    menu->addAction(title);
    const auto initiallyEnabled = [&](const QString &command) {
        using namespace QKPDFCommand;
        if (command == pageMoveUp)
            return page >= 1;
        if (command == pageMoveDown)
            return page < count - 1;
        if (command == pageRemove)
            return count >= 2;
        return true;
    };
    for (const PageMenuEntry &entry : pageMenuEntries) {
        if (!entry.title) {
            menu->addSeparator();
            continue;
        }
        auto *item = new VqContextMenuItem(vqLocalized(QString::fromUtf8(entry.title)),
                                           *entry.command, this, page, menu);
        if (withIcons)
            item->setIcon(pdfSymbolIcon(QString::fromUtf8(entry.symbol)));
        item->setEnabled(initiallyEnabled(*entry.command));
        menu->addAction(item);
    }
    // Validation decides when the menu shows, over the states above.
    connect(menu, &QMenu::aboutToShow, menu, [menu, view = QPointer<QKPDFView>(this)] {
        if (!view)
            return;
        for (QAction *action : menu->actions()) {
            auto *item = qobject_cast<VqContextMenuItem *>(action);
            if (item && !item->command().isEmpty())
                item->setEnabled(platform::CommandRouter::shared().validate(item->command(), item,
                                                                            nullptr, view));
        }
    });
    return menu;
}

int QKPDFView::pageAtCentre() const
{
    if (!m_document || m_pageSizes.isEmpty())
        return 0;
    const QPointF centre(horizontalScrollBar()->value() + viewport()->width() / 2.0,
                         verticalScrollBar()->value() + viewport()->height() / 2.0);
    const int page = m_layout.nearestPage(centre);
    return page < 0 ? 0 : page;
}

int QKPDFView::pageIndex(QObject *sender)
{
    if (auto *item = qobject_cast<VqContextMenuItem *>(sender)) {
        currentPageIndex = item->pageIndex();
        return currentPageIndex;
    }
    currentPageIndex = pageAtCentre();
    return currentPageIndex;
}

// --- the commands

std::shared_ptr<DocumentSchema> QKPDFView::editableDocument() const
{
    const std::shared_ptr<DocumentSchema> document
        = m_viewController ? m_viewController->representedDocument() : nullptr;
    // Checked again here: a menu built before the document was locked still sends.
    if (!document || document->vqIsLocked())
        return nullptr;
    return document;
}

void QKPDFView::pagesDidChange()
{
    m_selection.reset();
    m_pageSizes.clear();
    QList<std::shared_ptr<platform::PDFPage>> pages;
    for (int i = 0; m_document && i < m_document->pageCount(); ++i) {
        const std::shared_ptr<platform::PDFPage> page = m_document->page(i);
        pages.append(page);
        m_pageSizes.append(page ? pdfShownSize(*page) : QSizeF(612, 792));
    }
    m_renderer.setPages(pages);
    m_currentPage = std::clamp(m_currentPage, 0, std::max(0, int(m_pageSizes.size()) - 1));
    relayout();
    handleSearchString();
    documentView()->update();
    requestRender();
}

void QKPDFView::doPDFPageMoveUp(QObject *sender)
{
    if (!editableDocument() || !m_document)
        return;
    const int index = pageIndex(sender);
    const std::shared_ptr<platform::PDFPage> page = m_document->page(index);
    if (index < 1 || !page)
        return;
    m_document->removePage(index);
    m_document->insertPage(page, index - 1);
    pagesDidChange();
    savePDFChange(QStringLiteral("moved-page-up"));
}

void QKPDFView::doPDFPageMoveDown(QObject *sender)
{
    if (!editableDocument() || !m_document)
        return;
    const int index = pageIndex(sender);
    const std::shared_ptr<platform::PDFPage> page = m_document->page(index);
    if (index >= m_document->pageCount() - 1 || !page)
        return;
    m_document->removePage(index);
    m_document->insertPage(page, index + 1);
    pagesDidChange();
    savePDFChange(QStringLiteral("moved-page-down"));
}

namespace {

// The page turned by `degrees`, as a copy: the renderer may be drawing the shown page on
// another thread, so the shown page object is never changed.
std::shared_ptr<platform::PDFPage> turned(const std::shared_ptr<platform::PDFPage> &page,
                                          int degrees)
{
    std::shared_ptr<platform::PDFPage> copy;
    if (auto smart = std::dynamic_pointer_cast<SmartPDFPage>(page))
        copy = smart->clone();
    else
        copy = std::make_shared<platform::PDFPage>(page->content());
    copy->setRotation(page->rotation() + degrees);
    return copy;
}

} // namespace

void QKPDFView::rotatePage(QObject *sender, int degrees, const QString &label)
{
    if (!editableDocument())
        return;
    const int index = pageIndex(sender);
    if (m_document) {
        if (const std::shared_ptr<platform::PDFPage> page = m_document->page(index)) {
            m_document->removePage(index);
            m_document->insertPage(turned(page, degrees), index);
            pagesDidChange();
        }
    }
    savePDFChange(label);
}

void QKPDFView::doPDFPageRotateLeft(QObject *sender)
{
    rotatePage(sender, -90, QStringLiteral("rotated-left"));
}

void QKPDFView::doPDFPageRotateRight(QObject *sender)
{
    rotatePage(sender, 90, QStringLiteral("rotated-right"));
}

void QKPDFView::doPDFPageRemove(QObject *sender)
{
    // A document keeps at least one page.
    if (!editableDocument() || !m_document || m_document->pageCount() < 2)
        return;
    const int index = pageIndex(sender);
    if (!m_document->page(index))
        return;
    m_document->removePage(index);
    pagesDidChange();
    savePDFChange(QStringLiteral("removed-page"));
}

void QKPDFView::doPDFAppend(QObject *)
{
    if (!editableDocument())
        return;
    auto *panel = new QFileDialog(window(), vqLocalized(QStringLiteral("Append PDF document...")));
    panel->setObjectName(QStringLiteral("appendPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The same panel on every desktop, and one that tests can drive.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilters({vqLocalized(QStringLiteral("PDF documents and pictures"))
                           + QStringLiteral(" (*.pdf *.PDF *.png *.PNG *.jpg *.JPG *.jpeg "
                                            "*.JPEG *.tif *.tiff *.TIF *.TIFF *.gif *.bmp "
                                            "*.webp *.heic)")});
    panel->setWindowModality(Qt::WindowModal);
    const QPointer<QKPDFView> self(this);
    connect(panel, &QFileDialog::finished, this, [self, panel](int result) {
        if (!self || result != QDialog::Accepted || panel->selectedFiles().isEmpty())
            return;
        self->appendFile(panel->selectedFiles().constFirst());
    });
    panel->open();
}

bool QKPDFView::appendFile(const QString &path)
{
    if (!editableDocument() || !m_document)
        return false;
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QList<std::shared_ptr<platform::PDFPage>> added;
    // By content, not by name: a picture named ".pdf" is still a picture.
    if (bytes.startsWith("%PDF") || QFileInfo(path).suffix().toLower() == u"pdf") {
        if (const std::unique_ptr<SmartPDFDocument> other = SmartPDFDocument::fromData(bytes)) {
            for (int i = 0; i < other->pageCount(); ++i) {
                if (std::shared_ptr<platform::PDFPage> page = other->platform::PDFDocument::page(i))
                    added.append(std::move(page));
            }
        }
    }
    if (added.isEmpty() && !bytes.isEmpty()) {
        if (const std::optional<platform::Image> image = platform::imageFromData(bytes)) {
            if (std::shared_ptr<SmartPDFPage> page = SmartPDFPage::fromImage(*image))
                added.append(std::move(page));
        }
    }
    if (added.isEmpty()) {
        const QString message = vqLocalizedFormat(
            QStringLiteral("“%@” is neither a readable PDF document nor a readable picture. "
                           "Nothing was added."),
            {QFileInfo(path).fileName()});
        vqLog().warning(QStringLiteral("#pdf doPDFAppend: not added: ") + path);
        if (const std::shared_ptr<platform::AlertPresenter> presenter = platform::alertPresenter())
            presenter->showAlert(message, std::nullopt);
        return false;
    }
    for (const std::shared_ptr<platform::PDFPage> &page : std::as_const(added))
        m_document->insertPage(page, m_document->pageCount());
    pagesDidChange();
    savePDFChange(QStringLiteral("added-page"));
    return true;
}

void QKPDFView::doPDFRemove(QObject *)
{
    const std::shared_ptr<DocumentSchema> document = editableDocument();
    if (!document)
        return;
    // The controller then finds no bytes and clears the view; the pane shows its drop zone.
    document->setVqAsset(std::nullopt);
    document->setVqAssetOriginal(std::nullopt);
}

// --- storing

void QKPDFView::savePDFChange(const QString &label)
{
    const std::shared_ptr<DocumentSchema> document
        = m_viewController ? m_viewController->representedDocument() : nullptr;
    const std::optional<QString> uid = document ? document->uid() : std::nullopt;
    if (!uid || !m_document)
        return;
    const std::optional<QByteArray> bytes = m_document->dataRepresentation();
    if (!bytes || bytes->isEmpty())
        return;
    const QString title
        = document->title().value_or(QString()).isEmpty() ? *uid : *document->title();
    m_editUid = *uid;
    m_lastEditBytes = *bytes;
    ++m_pendingStores;
    const QPointer<QKPDFView> self(this);
    const quint64 generation = m_documentGeneration;
    auto step = std::make_shared<StoreStep>();
    step->library = library();
    step->uid = *uid;
    step->bytes = *bytes;
    step->label = label;
    // Main thread. A store that failed leaves the view showing what the document holds (unless
    // a later edit is still on its way, which stores this one too), and the user is told.
    step->report = [self, generation, title](const std::optional<QString> &failure) {
        if (self && self->m_documentGeneration == generation) {
            if (self->m_pendingStores > 0)
                --self->m_pendingStores;
            if (failure && self->m_pendingStores == 0)
                self->showStoredDocument();
        }
        if (failure)
            vqShowAlert(vqLocalizedFormat(QStringLiteral("pdf.edit.notStored"), {title}), *failure);
    };
    const std::shared_ptr<QKFolvaraLibrary> library = this->library();
    if (!library || !library->importModule()) {
        step->report(vqLocalized(QStringLiteral("pdf.edit.libraryClosed")));
        return;
    }
    const auto operation = std::make_shared<StoreStepOperation>(step);
    QHash<QString, LastStoreStep> &last = lastStoreSteps();
    for (auto it = last.begin(); it != last.end();)
        it = it.value().operation.expired() ? last.erase(it) : std::next(it);
    const LastStoreStep previous = last.value(*uid);
    if (const std::shared_ptr<platform::Operation> before = previous.operation.lock())
        operation->addDependency(before);
    if (const std::shared_ptr<StoreStep> before = previous.step.lock())
        before->superseded.store(true);
    last.insert(*uid, {operation, step});
    library->importQueue()->addOperation(operation);
}

void QKPDFView::showStoredDocument()
{
    m_lastEditBytes.clear();
    if (QKPDFController *controller
        = m_viewController ? m_viewController->pdfController() : nullptr)
        controller->showStoredDocument();
}

bool QKPDFView::showsNewerEditThan(const QString &uid, const QByteArray &stored) const
{
    if (!m_document || uid.isEmpty() || uid != m_editUid)
        return false;
    return m_pendingStores > 0 || stored == m_lastEditBytes;
}
