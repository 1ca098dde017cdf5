#pragma once

#include "Libs/Extensions/debouncer.h"
#include "Libs/UI/Views/vq-view-controller.h"
#include "PDF/Views/asset-loading-overlay-view.h"
#include "PDF/Views/qk-pdf-view.h"
#include "Platform/Store/managed-object.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

class DocumentSchema;
class PDFControlsOverlay;
class PDFControlsState;
class QKPDFButton;
class QKPDFDetailViewController;
class SmartPDFDocument;

// The controller of the detail pane's PDF view. It follows the represented document's asset
// bytes ("vqAssetDataLazy") and loading state ("vqAssetLoadingState"), which the store
// announces with every change of the document's `asset`; shows the bytes as a
// SmartPDFDocument; covers the view while the file comes from the cloud drive (loading, or
// failed with a retry); and lays buttons over the values that the feature script finds on the
// first three pages (renderFoundOverlays, always through debounceRender).
//
// Threads: main thread, except the two setters, which any thread may call. What they start
// is handed to the main thread queued, holding the controller weakly, never by a blocking hop;
// of several hand-overs the newest wins.
class QKPDFController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKPDFController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                             QObject *parent = nullptr);
    ~QKPDFController() override;

    QKPDFView *pdfView();
    const std::shared_ptr<SmartPDFDocument> &pdfDoc() const { return m_pdfDoc; }
    QKPDFDetailViewController *delegate() const;
    void setDelegate(QKPDFDetailViewController *delegate);
    VqDebouncer &debounceRender() { return m_debounceRender; }

    const std::optional<QByteArray> &assetData() const { return m_assetData; }
    void setAssetData(std::optional<QByteArray> data);
    // Shows the asset's bytes again in place of a page edit of the view that was not stored.
    void showStoredDocument();
    int assetLoadingState() const { return m_assetLoadingState; }
    void setAssetLoadingState(int state);

    // The loading overlay while the mapped state is loading (1) or failed (2).
    AssetLoadingOverlayView *loadingOverlayView() const { return m_loadingOverlay; }
    void updateLoadingOverlay();
    // Forgets the asset's loading state and announces its `asset` again, which fetches anew.
    void retryAssetLoading();
    // The controls HUD, made with the view: shown by mouse movements over the view while its
    // switch is on and a document is shown, hidden 2 s after the last movement or button and
    // at once when the pointer leaves or the document goes.
    PDFControlsState *pdfControlsState() const;
    PDFControlsOverlay *pdfControlsOverlay() const;
    // The HUD's switch changed.
    void updatePDFControlsVisibility();
    // A movement of the pointer over the view (or the HUD).
    void mouseMoved();

    // The overlay buttons: all removed, and built again for the pages that qualify.
    void removeAllOverlays();
    void renderFoundOverlays();
    QList<QKPDFButton *> overlayButtons() const;
    // The represented object as a document; none for anything else.
    std::shared_ptr<DocumentSchema> representedDocument() const;

    // How many times shown bytes were opened; equal bytes do not open again.
    int documentLoads() const { return m_documentLoads; }

protected:
    QWidget *loadView() override;
    void setupViewController() override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;
    void prepareForDestruction() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupPDFControls();
    // Centred, 24 above the view's bottom, inside the view however narrow it is.
    void placePDFControls();
    void applyAssetData(const std::optional<QByteArray> &data);
    void applyAssetLoadingState(int state);
    void readBindings();
    void stopObserving();

    QPointer<QKPDFView> m_pdfView;
    std::shared_ptr<SmartPDFDocument> m_pdfDoc;
    QPointer<QKPDFDetailViewController> m_delegate;
    QPointer<AssetLoadingOverlayView> m_loadingOverlay;
    QPointer<PDFControlsState> m_pdfControlsState;
    QPointer<PDFControlsOverlay> m_pdfControlsOverlay;
    VqDebouncer m_debounceRender {0.2};
    std::optional<QByteArray> m_assetData;
    int m_assetLoadingState = 0;
    // The number of the newest hand-over of each setter; older ones are dropped.
    std::atomic<quint64> m_dataTicket {0};
    std::atomic<quint64> m_stateTicket {0};
    std::shared_ptr<platform::ManagedObject> m_observed;
    QList<platform::ManagedObject::ObserverId> m_observers;
    int m_documentLoads = 0;
};
