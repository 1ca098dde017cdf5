#pragma once

#include <QPointer>
#include <QWidget>

class HUDButton;
class HUDDivider;
class HUDModeButton;
class QBoxLayout;
class QHBoxLayout;
class PDFControlsState;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The PDF controls HUD: a dark rounded panel with the zoom buttons, the four display-mode
// buttons and, for a document that is not locked, the page-menu button. It draws what its
// state holds and fades in and out (0.25 s) with the state's isVisible; while hidden it lets
// every click through. A child of the PDF view, placed by QKPDFController. Main thread.
class PDFControlsOverlay : public QWidget
{
    Q_OBJECT
public:
    PDFControlsOverlay(PDFControlsState *state, QWidget *parent);

    PDFControlsState *state() const;
    // The panel's opacity now (0 hidden, 1 shown; between while fading).
    double opacity() const;
    // Around the panel, the room its shadow takes.
    static QMargins shadowMargins() { return {12, 8, 12, 16}; }

    // Fits the panel into a view `width` wide: the gaps between the buttons close up first;
    // narrower still, the zoom buttons and the page buttons take a line each. Only a view
    // narrower than the two lines cuts the panel.
    void fitWidth(int width);
    // The zoom buttons above the page buttons.
    bool isStacked() const;

    HUDButton *zoomToFitButton() const { return m_zoomToFit; }
    HUDButton *pageMenuButton() const { return m_pageMenu; }
    QList<HUDModeButton *> modeButtons() const { return m_modes; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh(bool animated);
    void setSpacing(int spacing);
    void setStacked(bool stacked);

    QPointer<PDFControlsState> m_state;
    QBoxLayout *m_row = nullptr;
    QHBoxLayout *m_zoomGroup = nullptr;
    QHBoxLayout *m_pageGroup = nullptr;
    HUDDivider *m_groupDivider = nullptr;
    HUDButton *m_zoomToFit = nullptr;
    HUDDivider *m_pageMenuDivider = nullptr;
    HUDButton *m_pageMenu = nullptr;
    QList<HUDModeButton *> m_modes;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    bool m_shownVisible = false;
};
