/*
 * Shows a library's settings as a bar of painted tab buttons over one scrolling page area. A click
 * on a button runs selectTab, which builds the tab's page through makeContent on the first visit,
 * keeps it in m_contents and afterwards only switches visibility. The constructor must fetch the
 * records and the log store and fill the button map and layouts before it selects the first tab,
 * because selectTab and makeContent read them. The log store's signal leads back to updateLogMark,
 * which sets the warning mark on the log button.
 */
#include "Settings/Library/Views/library-settings-view.h"

#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Views/general-settings-view.h"
#include "Settings/Library/Views/library-settings-pages.h"
#include "Settings/Library/Views/log-settings-view.h"
#include "Settings/Library/Views/properties-settings-view.h"
#include "Settings/Library/Views/templates-settings-view.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Floor for the width in sizeHint, so that tabs with short titles do not become narrow.
constexpr int tabMinimumWidth = 56;

// The symbol of a tab: the icon theme's picture where there is one, else a glyph every
// desktop font has.
struct TabSymbol
{
    const char *themeIcon;
    const char *glyph;
};

TabSymbol symbolOf(LibrarySettingsTab tab)
{
    switch (tab) {
    case LibrarySettingsTab::general:
        return {"preferences-system", "\u2699"};
    case LibrarySettingsTab::properties:
        return {"view-list-details", "\u2630"};
    case LibrarySettingsTab::observedFolders:
        return {"folder", "\u2302"};
    case LibrarySettingsTab::banking:
        return {"wallet-open", "\u20AC"};
    case LibrarySettingsTab::templates:
        return {"text-x-generic", "\u270E"};
    case LibrarySettingsTab::log:
        return {"view-list-text", "\u2263"};
    }
    // Reached only by a value that no case names; with no default label, compilers can warn when a
    // new tab lacks its case.
    return {"", "?"};
}

// One tab button: the symbol over the title on a rounded accent fill when selected.
class TabButton : public QAbstractButton
{
public:
    TabButton(LibrarySettingsTab tab, QWidget *parent) : QAbstractButton(parent), m_tab(tab)
    {
        // Checked is the selected state that paintEvent draws; selectTab sets it for the whole
        // bar.
        setCheckable(true);
        setText(title(tab));
        setAccessibleName(text());
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        const TabSymbol symbol = symbolOf(tab);
        m_icon = QIcon::fromTheme(QString::fromLatin1(symbol.themeIcon));
        // The glyphs lie outside Latin-1, so they are decoded as UTF-8, unlike the ASCII icon
        // names above.
        m_glyph = QString::fromUtf8(symbol.glyph);
    }

    // Schedules a repaint only when the state differs, so repeated calls with the same value cost
    // nothing.
    void setWarningMark(bool shown)
    {
        if (shown != m_warning) {
            m_warning = shown;
            update();
        }
    }
    bool warningMark() const { return m_warning; }

    QSize sizeHint() const override
    {
        // Measured in the selected tab's heavier weight, so that selecting a tab leaves every
        // tab where it is.
        const QFontMetrics title(titleFont(true));
        // A title 40 pixels wide gives max(56, 52) = 56, one of 70 gives 82.
        const int width = std::max(tabMinimumWidth, title.horizontalAdvance(text()) + 12);
        // Top margin, symbol, gap, title and bottom margin. paintEvent repeats the 8, 22 and 4 as
        // its own numbers, so the two must be changed together.
        return QSize(width, 8 + 22 + 4 + title.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(shape, palette().color(QPalette::Highlight));
        } else if (hasFocus()) {
            // The outline is inset by a pixel because the 1.5 wide pen straddles its path and
            // would be cut off at the widget's edge.
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
        const QColor ink = selected ? QColor(Qt::white) : palette().color(QPalette::WindowText);
        const QRect symbolBox(0, 8, width(), 22);
        if (!m_icon.isNull()) {
            const QRect iconRect(QPoint(0, 0), QSize(20, 20));
            // Lines up the two centres. In a button 56 wide the box's centre is (27, 18) and the
            // icon's is (9, 9), so the icon is painted from (18, 9).
            m_icon.paint(&painter, QRect(symbolBox.center() - iconRect.center(), iconRect.size()));
        } else {
            QFont glyph = font();
            glyph.setPointSizeF(glyph.pointSizeF() * 1.6);
            painter.setFont(glyph);
            painter.setPen(ink);
            painter.drawText(symbolBox, Qt::AlignCenter, m_glyph);
        }
        if (m_warning) {
            QFont mark = font();
            mark.setPointSizeF(std::max(7.0, font().pointSizeF() - 1));
            painter.setFont(mark);
            painter.setPen(QColor(255, 149, 0));
            // Overlaps the symbol's upper right: in a button 56 wide the box starts at (31, 2).
            const QRect markBox(symbolBox.center().x() + 4, symbolBox.top() - 6, 16, 16);
            painter.drawText(markBox, Qt::AlignCenter, QStringLiteral("\u26A0"));
        }
        painter.setFont(titleFont(selected));
        painter.setPen(ink);
        // QRect::bottom() is the last row inside the box, here 8 + 22 - 1 = 29, so the title
        // starts at y = 33 and may use the rest of the height.
        painter.drawText(
            QRect(0, symbolBox.bottom() + 4, width(), height() - symbolBox.bottom() - 4),
            Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    // One point smaller than the widget's font but at least 7: 9 becomes 8, 7.5 becomes 7.
    // sizeHint and paintEvent both use it, so the measured and the drawn title agree.
    QFont titleFont(bool selected) const
    {
        QFont font = this->font();
        font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        return font;
    }

    LibrarySettingsTab m_tab;
    QIcon m_icon;
    QString m_glyph;
    bool m_warning = false;
};

} // namespace

LibrarySettingsView::LibrarySettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                         QWidget *parent)
    : QWidget(parent), m_library(library)
{
    // Without a library or its context m_settings stays null, and makeContent then gives each tab
    // an empty widget.
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc) {
        vqLog().error(QStringLiteral("Assertion failed: Library must have a moc"));
    } else {
        m_settings = SettingsSchema::vqSingleton(*moc);
        m_locals = LocalSchema::vqSingleton(*moc);
        vqLog().info(QStringLiteral("LibrarySettingsView: ") + m_settings->description());
    }
    if (library)
        m_logStore = library->userLogStore();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *heading = new QLabel(platform::lc(QStringLiteral("s.library.title")));
    QFont large = heading->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    large.setBold(true);
    heading->setFont(large);
    heading->setContentsMargins(16, 20, 16, 8);
    column->addWidget(heading);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 12);
    bar->setSpacing(2);
    // The array sets the order on screen, while m_buttons sorts by enum value. It has to include
    // the log tab, since updateLogMark looks that button up with at(), which throws for a missing
    // key.
    for (LibrarySettingsTab tab : allLibrarySettingsTabs) {
        auto *button = new TabButton(tab, this);
        button->setObjectName(QStringLiteral("tab:") + rawValue(tab));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        m_buttons[tab] = button;
        bar->addWidget(button);
    }
    bar->addStretch(1);
    column->addLayout(bar);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // Only the shown page counts for the height (a stacked widget would take the tallest).
    m_stack = new QWidget;
    m_pages = new QVBoxLayout(m_stack);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    // Lets the page follow the viewport's width and lets a growing page fill its height.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *padded = new QWidget;
    auto *paddedLayout = m_padded = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(20, 16, 20, 20);
    // A form reads best at a bounded width: labels and controls stay near each other.
    m_stack->setMaximumWidth(860);
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // With 1000 against 1 on either side the page gets nearly all the width until it reaches its
    // maximum; the two stretches then share the rest and keep it centred.
    centred->addWidget(m_stack, 1000);
    centred->addStretch(1);
    paddedLayout->addLayout(centred);
    paddedLayout->addStretch(1);
    m_scroll->setWidget(padded);
    column->addWidget(m_scroll, 1);

    if (m_logStore)
        connect(m_logStore.get(), &UserLogStore::hasWarningsOrErrorsChanged, this,
                &LibrarySettingsView::updateLogMark);
    // Connecting does not replay earlier signals, so the state at construction is read here.
    updateLogMark();
    selectTab(LibrarySettingsTab::general);
}

LibrarySettingsView::~LibrarySettingsView() = default;

QAbstractButton *LibrarySettingsView::tabButton(LibrarySettingsTab tab) const
{
    return m_buttons.at(tab);
}

// Uses find because operator[] would insert a null entry, which the visibility loop in selectTab
// would then dereference.
QWidget *LibrarySettingsView::tabContent(LibrarySettingsTab tab) const
{
    const auto found = m_contents.find(tab);
    return found == m_contents.end() ? nullptr : found->second;
}

bool LibrarySettingsView::logTabShowsWarning() const
{
    // The cast holds because the constructor puts only TabButton objects into m_buttons.
    return static_cast<TabButton *>(m_buttons.at(LibrarySettingsTab::log))->warningMark();
}

// A missing log store counts as having no warnings.
void LibrarySettingsView::updateLogMark()
{
    static_cast<TabButton *>(m_buttons.at(LibrarySettingsTab::log))
        ->setWarningMark(m_logStore && m_logStore->hasWarningsOrErrors());
}

void LibrarySettingsView::selectTab(LibrarySettingsTab tab)
{
    m_selected = tab;
    // A click has already toggled the button, so clicking the selected tab unchecks it; setting
    // every button checks it again. setChecked does not emit clicked, so this does not call
    // selectTab a second time.
    for (const auto &[each, button] : m_buttons)
        button->setChecked(each == tab);
    // The first visit inserts a null entry, which is filled through this reference before the loop
    // below dereferences every page.
    QWidget *&content = m_contents[tab];
    if (!content) {
        content = makeContent(tab);
        // The layout gives the page to m_stack as its parent, which then owns it.
        m_pages->addWidget(content);
    }
    for (const auto &[each, page] : m_contents)
        page->setVisible(each == tab);
    // A page that grows (the log's list) takes the window's height; forms stay at their own
    // height with the room below them.
    const bool grows = content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag;
    // The log page has an expanding vertical policy, so its row gets stretch 1 and the space below
    // gets 0; a page with a preferred policy gets 0 and 1.
    m_stack->setSizePolicy(QSizePolicy::Expanding,
                           grows ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    // The indexes follow the order in which the constructor filled m_padded: 0 is the centred page
    // row, 1 the stretch under it.
    m_padded->setStretch(0, grows ? 1 : 0);
    m_padded->setStretch(1, grows ? 0 : 1);
}

// Returns a new widget without a parent, never null; selectTab hands it to the layout. The library
// is locked only for the length of the call.
QWidget *LibrarySettingsView::makeContent(LibrarySettingsTab tab)
{
    const auto library = m_library.lock();
    // selectTab keeps this empty widget like any other page, so the tab is not tried again later.
    if (!library || !m_settings || library->isClosing())
        return new QWidget;
    switch (tab) {
    case LibrarySettingsTab::general:
        return new GeneralSettingsView(library, m_settings, m_locals);
    case LibrarySettingsTab::properties:
        return new PropertiesSettingsView(library, m_settings);
    case LibrarySettingsTab::observedFolders:
        return new ObservedFoldersSettingsView(library);
    case LibrarySettingsTab::banking:
        return new SepaSettingsView(library, m_settings);
    case LibrarySettingsTab::log:
        return new LogSettingsView(library, m_logStore);
    case LibrarySettingsTab::templates:
        return new TemplatesSettingsView(library);
    }
    return new QWidget;
}
