/*
 * Lays out the PDF controls as two groups, zoom and pages, and keeps them in step with a
 * PDFControlsState. Clicks only call into the state; the buttons' look changes in refresh(), which
 * runs on the state's changed signal and also fades the whole panel in or out. fitWidth() picks
 * the spacing and direction that suit a given width. The widget is larger than the visible panel
 * by shadowMargins(), which layout and painting both take into account.
 */
#include "PDF/Views/pdf-controls-overlay.h"

#include "Libs/Extensions/localization.h"
#include "PDF/Views/hud-buttons.h"
#include "PDF/Views/pdf-controls-state.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {

constexpr double cornerRadius = 10;

// One display-mode button: its symbol name, the localization key of its tool tip and the mode it
// selects.
struct ModeEntry
{
    const char *icon;
    const char *help;
    PDFDisplayMode mode;
};

// The order counts twice: it is the order of the buttons on screen, and refresh() pairs m_modes[i]
// with modeEntries[i].
const ModeEntry modeEntries[] = {
    {"rectangle", "pdfcontrols.singlePage", PDFDisplayMode::singlePage},
    {"rectangle.grid.1x2", "pdfcontrols.singlePageContinuous",
     PDFDisplayMode::singlePageContinuous},
    {"rectangle.split.2x1", "pdfcontrols.twoPages", PDFDisplayMode::twoUp},
    {"rectangle.grid.2x2", "pdfcontrols.twoPagesContinuous", PDFDisplayMode::twoUpContinuous},
};

QString zoomToFitIcon(bool on)
{
    return on ? QStringLiteral("arrow.up.left.and.arrow.down.right.circle.fill")
              : QStringLiteral("arrow.up.left.and.arrow.down.right.circle");
}

QString help(const char *key)
{
    return vqLocalized(QString::fromUtf8(key));
}

} // namespace

// The state is read right here and so must not be null, but it may be destroyed before the
// overlay.
PDFControlsOverlay::PDFControlsOverlay(PDFControlsState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("pdfControlsOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    const QMargins shadow = shadowMargins();
    // Inside the shadow's margins, the panel keeps 14 pixels free at the sides and 10 above and
    // below the buttons.
    m_row->setContentsMargins(shadow.left() + 14, shadow.top() + 10, shadow.right() + 14,
                              shadow.bottom() + 10);
    m_zoomGroup = new QHBoxLayout;
    m_pageGroup = new QHBoxLayout;
    const QPointer<PDFControlsState> weak(state);
    // Makes a click handler from a member function of the state. The handler holds a weak pointer,
    // so a click after the state is gone does nothing.
    const auto call = [weak](void (PDFControlsState::*action)()) {
        return [weak, action] {
            if (weak)
                (weak.data()->*action)();
        };
    };
    m_zoomGroup->addWidget(new HUDButton(QStringLiteral("minus.magnifyingglass"),
                                         help("pdfcontrols.zoomOut"), false,
                                         call(&PDFControlsState::zoomOut), this));
    m_zoomGroup->addWidget(new HUDButton(QStringLiteral("1.magnifyingglass"),
                                         help("pdfcontrols.actualSize"), false,
                                         call(&PDFControlsState::actualSize), this));
    m_zoomGroup->addWidget(new HUDButton(QStringLiteral("plus.magnifyingglass"),
                                         help("pdfcontrols.zoomIn"), false,
                                         call(&PDFControlsState::zoomIn), this));
    m_zoomToFit
        = new HUDButton(zoomToFitIcon(state->autoScales()), help("pdfcontrols.zoomToFit"),
                        state->autoScales(), call(&PDFControlsState::toggleAutoScales), this);
    m_zoomGroup->addWidget(m_zoomToFit);
    m_row->addLayout(m_zoomGroup);
    m_groupDivider = new HUDDivider(this);
    m_row->addWidget(m_groupDivider);
    auto *modes = new QHBoxLayout;
    modes->setSpacing(6);
    for (const ModeEntry &entry : modeEntries) {
        auto *button = new HUDModeButton(
            QString::fromUtf8(entry.icon), state->displayMode() == entry.mode, help(entry.help),
            [weak, mode = entry.mode] {
                if (weak)
                    weak->selectDisplayMode(mode);
            },
            this);
        m_modes.append(button);
        modes->addWidget(button);
    }
    m_pageGroup->addLayout(modes);
    m_pageMenuDivider = new HUDDivider(this);
    m_pageGroup->addWidget(m_pageMenuDivider);
    m_pageMenu = new HUDButton(QStringLiteral("doc.badge.ellipsis"), help("pdfcontrols.pdfMenu"),
                               false, call(&PDFControlsState::showPDFMenu), this);
    m_pageGroup->addWidget(m_pageMenu);
    m_row->addLayout(m_pageGroup);
    // The widget always takes the layout's size hint, so hiding a button or changing the spacing
    // also changes the panel's size.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    setSpacing(12);
    // Children do not inherit mouse tracking; without it, moves over a button send no move events
    // unless a mouse button is held. The loop comes after the last child is made so that it
    // reaches them all.
    for (QWidget *child : findChildren<QWidget *>())
        child->setMouseTracking(true);

    m_opacity = new QGraphicsOpacityEffect(this);
    // Starts fully transparent, so a first refresh that finds the state hidden has nothing to
    // fade.
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(250);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(state, &PDFControlsState::changed, this, [this] { refresh(true); });
    refresh(false);
}

PDFControlsState *PDFControlsOverlay::state() const
{
    return m_state.data();
}

double PDFControlsOverlay::opacity() const
{
    return m_opacity->opacity();
}

bool PDFControlsOverlay::isStacked() const
{
    return m_row->direction() == QBoxLayout::TopToBottom;
}

// Sets the gaps within both groups and, in one row, between them too. Stacked groups stay 6 apart
// whatever the spacing, so the direction must be set before this is called. The gaps between mode
// buttons are not touched.
void PDFControlsOverlay::setSpacing(int spacing)
{
    m_zoomGroup->setSpacing(spacing);
    m_pageGroup->setSpacing(spacing);
    m_row->setSpacing(isStacked() ? 6 : spacing);
}

void PDFControlsOverlay::setStacked(bool stacked)
{
    m_row->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_row->setAlignment(m_zoomGroup, stacked ? Qt::AlignHCenter : Qt::Alignment());
    m_row->setAlignment(m_pageGroup, stacked ? Qt::AlignHCenter : Qt::Alignment());
    // The vertical line makes sense only between groups that stand side by side.
    m_groupDivider->setVisible(!stacked);
}

// Tries one row with gaps of 12, 10, 8, 6 and 4, then the same gaps stacked, and stops at the
// first layout that fits. If none does, the narrowest try remains: stacked with gaps of 4. The
// width compared includes the shadow's margins.
void PDFControlsOverlay::fitWidth(int width)
{
    for (const bool stacked : {false, true}) {
        setStacked(stacked);
        for (int spacing = 12; spacing >= 4; spacing -= 2) {
            setSpacing(spacing);
            // The layout is brought up to date at once, because the resulting width is read two
            // lines below.
            m_row->activate();
            adjustSize();
            if (this->width() <= width)
                return;
        }
    }
}

void PDFControlsOverlay::refresh(bool animated)
{
    if (!m_state)
        return;
    m_zoomToFit->setIconName(zoomToFitIcon(m_state->autoScales()));
    m_zoomToFit->setActive(m_state->autoScales());
    for (int i = 0; i < m_modes.size(); ++i)
        m_modes[i]->setSelected(m_state->displayMode() == modeEntries[i].mode);
    // Locked documents have no page menu: the row ends after the mode buttons.
    m_pageMenuDivider->setVisible(!m_state->isLocked());
    m_pageMenu->setVisible(!m_state->isLocked());
    adjustSize();

    const bool visible = m_state->isVisible();
    // A transparent widget would still catch clicks meant for the page beneath. This switches at
    // once, so clicks already pass through while the panel fades out.
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    // Changes that leave the visibility alone end here, so a running fade is not restarted.
    if (visible == m_shownVisible)
        return;
    m_shownVisible = visible;
    m_fade->stop();
    if (!animated) {
        m_opacity->setOpacity(visible ? 1 : 0);
        return;
    }
    // Starts from the opacity reached so far: a panel shown again when it has faded to 0.4 goes
    // from 0.4 to 1 without a jump.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(visible ? 1.0 : 0.0);
    m_fade->start();
}

void PDFControlsOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
    // A soft shadow 4 below the panel: rings of falling strength out to the blur radius.
    painter.setPen(Qt::NoPen);
    constexpr int blur = 10;
    // Each ring is a filled shape with alpha 0.25 / 10 * 0.6 = 0.015. Close to the shadow's core
    // all ten overlap and add up to about 0.14, while the outer edge gets a single layer. The
    // corner radius grows with the ring to keep the outlines parallel. Moved down by 4, the shadow
    // reaches 14 below the panel but only 6 above it.
    for (int ring = blur; ring >= 1; --ring) {
        QPainterPath path;
        path.addRoundedRect(panel.translated(0, 4).adjusted(-ring, -ring, ring, ring),
                            cornerRadius + ring, cornerRadius + ring);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f / blur * 0.6f));
        painter.drawPath(path);
    }
    QPainterPath background;
    background.addRoundedRect(panel, cornerRadius, cornerRadius);
    painter.fillPath(background, QColor::fromRgbF(0, 0, 0, 0.6f));
}
