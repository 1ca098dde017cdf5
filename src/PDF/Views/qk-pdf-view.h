#pragma once

#include "PDF/pdf-page-renderer.h"
#include "PDF/pdf-view-layout.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/PDF/pdf-page-text.h"

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <optional>

class DocumentSchema;
class QKFolvaraLibrary;
class QKPDFDetailViewController;
class SmartPDFDocument;
class QMenu;

// The PDF view of the detail pane: a scroll area whose document view shows the pages of a
// SmartPDFDocument, drawn off the main thread (PDFPageRenderer) at the current scale. Display
// mode and automatic scaling are restored from and stored in the user defaults
// ("PDFDisplayMode", "PDFAutoScales"); "PDFControlsHUDEnabled" is the switch of the controls
// HUD. The overlay buttons over found values are children of the document view, so they
// scroll with the pages; every mapping from a page to the view goes through pageToView().
//
// The view asks the detail pane's PDF controller for a render of those buttons when the pointer
// enters or leaves it, when the scale changes, and in the single-page modes when the visible
// pages change (never from drawing). It highlights the library's search text, selects text by
// dragging, and takes the view commands through the command router. Main thread only.
class QKPDFView : public QScrollArea, public platform::CommandTarget
{
    Q_OBJECT
public:
    explicit QKPDFView(QWidget *parent = nullptr);
    ~QKPDFView() override;

    // --- the document
    SmartPDFDocument *document() const { return m_document.get(); }
    // Clears the highlights and the selection, shows the document from its first page and
    // applies the search highlight.
    void setDocument(std::shared_ptr<SmartPDFDocument> document);

    // --- display
    PDFDisplayMode displayMode() const { return m_mode; }
    void setDisplayMode(PDFDisplayMode mode);
    bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool autoScales);
    double scaleFactor() const { return m_scale; }
    // Turns automatic scaling off.
    void setScaleFactor(double scale);
    void zoomIn();
    void zoomOut();
    static constexpr double minScale = 0.1;
    static constexpr double maxScale = 16;

    // --- pages
    int currentPage() const { return m_currentPage; }
    void goToPage(int page);
    void goToNextPage();
    void goToPreviousPage();
    void goToFirstPage();
    void goToLastPage();
    // The pages at least partly inside the viewport, in order.
    QList<int> visiblePages() const;
    // Shows the top of the document area.
    void scrollToTop();
    const PDFViewLayout &layout() const { return m_layout; }

    // The widget that holds the pages and the overlay buttons.
    QWidget *documentView() const;
    // Page space to document-view points; the identity for a page that is not laid out.
    QTransform pageToView(int page) const;
    QRectF convertFromPage(const QRectF &rect, int page) const;
    // The laid-out page under a point of the document view and that point in page space.
    std::optional<std::pair<int, QPointF>> pageAndPointAt(const QPointF &viewPoint) const;

    // --- selection and highlights
    struct PageSelection
    {
        int page;
        platform::PDFSelection selection;
        QColor color;
    };
    const std::optional<PageSelection> &currentSelection() const { return m_selection; }
    void setCurrentSelection(std::optional<PageSelection> selection);
    const QList<PageSelection> &highlightedSelections() const { return m_highlights; }
    void setHighlightedSelections(QList<PageSelection> highlights);
    // Highlights every case-insensitive occurrence of the library's search text.
    void handleSearchString();
    static const QColor &searchHighlightColor();

    // --- links
    QKPDFDetailViewController *viewController() const;
    void setViewController(QKPDFDetailViewController *controller);
    std::shared_ptr<QKFolvaraLibrary> library() const { return m_library.lock(); }
    void setLibrary(std::shared_ptr<QKFolvaraLibrary> library) { m_library = library; }
    // The page the last context menu or page command was made for.
    int currentPageIndex = 0;

    // --- the HUD switch (true when nothing is stored)
    static bool pdfControlsHUDEnabled();
    static void setPdfControlsHUDEnabled(bool enabled);
    void toggleControlsHUD();

    // --- commands: the validation table of the view's menus (every command of the context and
    // page menus too) and the view commands it performs.
    bool validateMenuItem(const QString &command, QAction *item) const;
    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;
    // The context menu (qk-pdf-view-context-menu.cpp): the found-value, selection and page
    // entries above the view's own (copy, select all, zoom, display modes); none without a
    // PDF. Sets currentPageIndex to the page under the event. The caller owns the menu.
    virtual QMenu *menuForEvent(QContextMenuEvent *event);
    // The view's own entries, the base of the context menu.
    QMenu *baseMenu();

    // --- page editing (qk-pdf-view-page-editing.cpp)
    // A new page menu for currentPageIndex, with or without symbols. The caller owns it.
    QMenu *pageMenu(bool withIcons);
    // The page a command works on: the page a menu item was built for; for any other sender
    // the page at the centre of the visible area (stored in currentPageIndex).
    int pageIndex(QObject *sender);
    // The page at the centre of the visible area (the nearest one), 0 without pages.
    int pageAtCentre() const;
    void doPDFPageMoveUp(QObject *sender);
    void doPDFPageMoveDown(QObject *sender);
    void doPDFPageRotateLeft(QObject *sender);
    void doPDFPageRotateRight(QObject *sender);
    void doPDFPageRemove(QObject *sender);
    // Opens the window-modal file panel for a PDF or picture to append.
    void doPDFAppend(QObject *sender);
    // Appends the pages of the PDF or the picture of the file and stores the result; a file
    // that is neither gets a message naming it and nothing is stored. False then.
    bool appendFile(const QString &path);
    void doPDFRemove(QObject *sender);
    // Queues the store of the shown PDF as the represented document's new asset, named
    // `label` + ".pdf". The store steps of one document run one after another in the order of
    // the edits, so the stored file always ends as the newest edit; a step still runs when the
    // view has gone meanwhile or the library is closing (a close finishes the steps it
    // cancels). A step that stores nothing (the file cannot be written, the database does not
    // take it, the library has closed) alerts the user, naming the document and the reason,
    // and the view goes back to what the document holds.
    void savePDFChange(const QString &label);
    // Whether bytes that the store announces for the document are an edit made here that the
    // view already shows (or older than what it shows): the controller keeps the view then.
    bool showsNewerEditThan(const QString &uid, const QByteArray &stored) const;
    // Runs at the start of every queued store step, on the queue's thread (tests slow it).
    using StoreStepHook = std::function<void(const QString &label)>;
    static void setStoreStepHook(StoreStepHook hook);

    // --- selection and value commands (qk-pdf-view-context-menu.cpp)
    void performFieldCommand(const QString &command, QObject *sender);

    // Follows the detail pane's count of buttons under the pointer.
    void updateCursor();
    // The collapsed text of the current selection (runs of white space as one space).
    QString selectedText() const;
    // Selects the text of the current page.
    void selectAllOnCurrentPage();

    PDFPageRenderer &renderer() { return m_renderer; }

Q_SIGNALS:
    void visiblePagesChanged();
    void displayChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class DocumentView;
    friend class DocumentView;

    void setupPDFView();
    // After a page edit: the pages laid out and drawn anew, the position kept.
    void pagesDidChange();
    void rotatePage(QObject *sender, int degrees, const QString &label);
    // After an edit that was not stored: the document as stored, shown again.
    void showStoredDocument();
    // The represented document when page commands may change it: not locked, a PDF shown.
    std::shared_ptr<DocumentSchema> editableDocument() const;
    void relayout(bool keepPosition = true);
    void updateVisiblePages();
    void requestRender();
    double pixelScale() const;
    void paintPages(QPainter &painter, const QRect &area);

    DocumentView *m_documentView = nullptr;
    PDFPageRenderer m_renderer;
    std::shared_ptr<SmartPDFDocument> m_document;
    QList<QSizeF> m_pageSizes;
    PDFViewLayout m_layout;
    PDFDisplayMode m_mode = PDFDisplayMode::singlePage;
    bool m_autoScales = false;
    double m_scale = 1;
    int m_currentPage = 0;
    bool m_didInit = false;
    bool m_inLayout = false;
    bool m_scrollingToPage = false;
    QList<int> m_visiblePages;
    std::optional<PageSelection> m_selection;
    QList<PageSelection> m_highlights;
    QPointer<QKPDFDetailViewController> m_viewController;
    std::weak_ptr<QKFolvaraLibrary> m_library;
    // The edits of the shown PDF not yet stored, for the document of m_editUid.
    QString m_editUid;
    QByteArray m_lastEditBytes;
    int m_pendingStores = 0;
    quint64 m_documentGeneration = 0;
};

// The command names of the view's menus.
namespace QKPDFCommand {
inline const QString setAmount = QStringLiteral("doSetAmount:");
inline const QString setTax = QStringLiteral("doSetTax:");
inline const QString setDate = QStringLiteral("doSetDate:");
inline const QString setPaymentDate = QStringLiteral("doSetPaymentDate:");
inline const QString setIBAN = QStringLiteral("doSetIBAN:");
inline const QString setIBANForContact = QStringLiteral("doSetIBANForContact:");
inline const QString setVatIdForContact = QStringLiteral("doSetVatIdForContact:");
inline const QString setTitle = QStringLiteral("doSetTitle:");
inline const QString setReference = QStringLiteral("doSetReference:");
inline const QString createContact = QStringLiteral("doCreateContact:");
inline const QString createReference = QStringLiteral("doCreateReference:");
inline const QString createTitle = QStringLiteral("doCreateTitle:");
inline const QString createTag = QStringLiteral("doCreateTag:");
inline const QString createNote = QStringLiteral("doCreateNote:");
inline const QString createPayment = QStringLiteral("doCreatePayment:");
inline const QString copy = QStringLiteral("copy:");
inline const QString selectAll = QStringLiteral("selectAll:");
inline const QString zoomIn = QStringLiteral("zoomIn:");
inline const QString zoomOut = QStringLiteral("zoomOut:");
inline const QString rotateLeft = QStringLiteral("doPDFPageRotateLeft:");
inline const QString rotateRight = QStringLiteral("doPDFPageRotateRight:");
inline const QString appendPDF = QStringLiteral("doPDFAppend:");
inline const QString removePDF = QStringLiteral("doPDFRemove:");
inline const QString pageRemove = QStringLiteral("doPDFPageRemove:");
inline const QString pageMoveUp = QStringLiteral("doPDFPageMoveUp:");
inline const QString pageMoveDown = QStringLiteral("doPDFPageMoveDown:");
inline const QString single = QStringLiteral("setPDFDisplayModeSingle:");
inline const QString singleContinuous = QStringLiteral("setPDFDisplayModeSingleContinuous:");
inline const QString twoUp = QStringLiteral("setPDFDisplayModeTwoUp:");
inline const QString twoUpContinuous = QStringLiteral("setPDFDisplayModeTwoUpContinuous:");
inline const QString toggleAutoScales = QStringLiteral("togglePDFAutoScales:");
inline const QString actualSize = QStringLiteral("setPDFActualSize:");
inline const QString controlsHUD = QStringLiteral("togglePDFControlsHUD:");
} // namespace QKPDFCommand
