#pragma once

#include "PDF/pdf-view-layout.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QKPDFView;

// What the PDF controls HUD shows and does: the display mode and zoom-to-fit of the PDF view
// it controls (weakly held), whether the panel is visible, whether the shown document is
// locked (which drops the page-menu button), and the pending fade-out. The panel
// (PDFControlsOverlay) draws from this state and follows changed().
//
// The fade-out starts anew with every mouse movement (QKPDFController) and every button; it
// waits hideDelay(), one value for the whole program that tests shorten. Main thread only.
class PDFControlsState : public QObject
{
    Q_OBJECT
public:
    explicit PDFControlsState(QKPDFView *pdfView, QObject *parent = nullptr);
    // Stops the pending fade-out.
    ~PDFControlsState() override;

    PDFDisplayMode displayMode() const { return m_displayMode; }
    bool autoScales() const { return m_autoScales; }
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    bool isLocked() const { return m_isLocked; }
    // The running fade-out timer; none when none is pending.
    QTimer *hideTimer() const { return m_hideTimer.data(); }
    QKPDFView *pdfView() const;

    // The PDF view's mode, scaling and document lock into the fields.
    virtual void syncFromPDFView();
    // The fields into the PDF view, what differs only; then the fade-out starts anew.
    virtual void applyToPDFView();
    // Pops up the PDF view's page menu for the page at the centre of its visible area and
    // waits until it closes; the panel stays meanwhile.
    virtual void showPDFMenu();
    // While the page menu is open; the pointer leaving the view for it hides nothing.
    bool isShowingMenu() const { return m_isShowingMenu; }
    virtual void scheduleHide();
    // Hides the panel at once.
    virtual void hide();

    // The buttons.
    void zoomOut();
    void actualSize();
    void zoomIn();
    void toggleAutoScales();
    void selectDisplayMode(PDFDisplayMode mode);

    static std::chrono::milliseconds hideDelay();
    static void setHideDelay(std::chrono::milliseconds delay);

Q_SIGNALS:
    void changed();

private:
    void stopHideTimer();

    PDFDisplayMode m_displayMode = PDFDisplayMode::singlePage;
    bool m_autoScales = false;
    bool m_isVisible = false;
    bool m_isLocked = false;
    bool m_isShowingMenu = false;
    QPointer<QTimer> m_hideTimer;
    QPointer<QKPDFView> m_pdfView;
};
