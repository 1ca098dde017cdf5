/*
 * Builds the settings window as a tool bar over a stack of panes and shows it on request. A pane
 * has the same index in m_panes and in the stack, and the button closures hold that index too, so
 * panes are appended or replaced in place. Selecting a pane goes through its button, which moves
 * the check mark and the page together. Each show draws the symbols again, and a window that was
 * not yet visible is placed over the active one.
 */
#include "App/Views/qk-settings-window-controller.h"

#include "Libs/Extensions/localization.h"
#include "PDF/Views/pdf-symbol-icons.h"
#include "Settings/UserDefaults/Views/general-screen.h"
#include "Settings/UserDefaults/Views/ocr-screen.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Made without a parent; the stack takes ownership when addPane() adds it in place of a null pane.
QWidget *standIn(const QString &title)
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    auto *heading = new QLabel(title, pane);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(vqLocalized(QStringLiteral("settings.paneComing")), pane);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addStretch();
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addStretch();
    return pane;
}

// The tool bar's symbol of each pane.
const QHash<QString, QString> &paneSymbols()
{
    static const QHash<QString, QString> symbols {
        {QStringLiteral("general"), QStringLiteral("gearshape")},
        {QStringLiteral("ocr"), QStringLiteral("text.viewfinder")},
    };
    return symbols;
}

} // namespace

QKSettingsWindowController::QKSettingsWindowController()
{
    // No parent owns this window, so the destructor deletes it; the tool bar, the action group and
    // the stack are its children and go with it.
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("settingsWindow"));
    m_window->setWindowTitle(vqLocalized(QStringLiteral("settings.title")));
    m_window->setMinimumSize(520, 360);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(m_window);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->setMovable(false);
    m_buttons = new QActionGroup(m_window);
    m_buttons->setExclusive(true);
    m_stack = new QStackedWidget(m_window);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_stack, 1);

    addPane(QStringLiteral("general"), vqLocalized(QStringLiteral("g.general")), new GeneralScreen);
    addPane(QStringLiteral("ocr"), vqLocalized(QStringLiteral("g.ocr")), new OcrScreen);
    // Repeated now that the panes are in: the layout's own minimum may exceed the floor set above.
    // A hint of 480 by 400 gives 520 by 400.
    m_window->setMinimumSize(m_window->minimumSizeHint().expandedTo(QSize(520, 360)));
    // The window has no menu bar of its own: without this, Close Window's key would not reach it.
    auto *close = new QAction(m_window);
    close->setShortcut(QKeySequence::Close);
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, m_window, &QWidget::close);
    m_window->addAction(close);
}

QKSettingsWindowController::~QKSettingsWindowController()
{
    // The pointer reads null if the window has already been destroyed, and deleting null does
    // nothing.
    delete m_window.data();
}

void QKSettingsWindowController::addPane(const QString &identifier, const QString &title,
                                         QWidget *pane)
{
    const int index = m_stack->addWidget(pane ? pane : standIn(title));
    QAction *button = m_toolbar->addAction(title);
    button->setCheckable(true);
    m_buttons->addAction(button);
    QObject::connect(button, &QAction::triggered, m_stack,
                     [stack = m_stack, index] { stack->setCurrentIndex(index); });
    m_panes.append({identifier, button});
    showSymbols();
    // setChecked() does not emit triggered, and needs no page change here: the stack makes the
    // first widget added to it current by itself.
    if (m_panes.size() == 1)
        button->setChecked(true);
    // With a single pane there is nothing to switch, so the tool bar stays hidden until a second
    // one is added.
    m_toolbar->setVisible(m_panes.size() > 1);
}

// Takes ownership of `pane` in any case: with an unknown identifier it is deleted, and a null pane
// leaves the present one in place.
void QKSettingsWindowController::setPaneWidget(const QString &identifier, QWidget *pane)
{
    const QStringList identifiers = paneIdentifiers();
    const int index = int(identifiers.indexOf(identifier));
    if (index < 0 || !pane) {
        delete pane;
        return;
    }
    QWidget *old = m_stack->widget(index);
    // Read before the swap, because inserting and removing pages moves the stack's current index.
    const bool current = m_stack->currentIndex() == index;
    // The new page goes in first and pushes the old one up by one. For index 0 of two panes, the
    // old page moves to 1 and the other to 2; removing the old one brings the other back to 1,
    // where its button expects it.
    m_stack->insertWidget(index, pane);
    m_stack->removeWidget(old);
    // removeWidget() takes the page out of the stack without deleting it.
    delete old;
    if (current)
        m_stack->setCurrentIndex(index);
}

QStringList QKSettingsWindowController::paneIdentifiers() const
{
    QStringList identifiers;
    for (const Pane &pane : m_panes)
        identifiers.append(pane.identifier);
    return identifiers;
}

QString QKSettingsWindowController::selectedPane() const
{
    const int index = m_stack->currentIndex();
    // An empty stack has the index -1, which is answered with an empty string.
    return index >= 0 && index < m_panes.size() ? m_panes.at(index).identifier : QString();
}

void QKSettingsWindowController::selectPane(const QString &identifier)
{
    for (const Pane &pane : std::as_const(m_panes)) {
        if (pane.identifier == identifier) {
            // Triggered like a click, so the button is checked and its closure turns the page. An
            // unknown identifier changes nothing.
            pane.button->trigger();
            return;
        }
    }
}

bool QKSettingsWindowController::isToolbarVisible() const
{
    // Asks for the tool bar's own hidden state; isVisible() would also be false whenever the
    // window itself is not shown.
    return !m_toolbar->isHidden();
}

void QKSettingsWindowController::showWindow(const QString &pane)
{
    if (!pane.isEmpty())
        selectPane(pane);
    // Chosen before show(), after which the settings window may itself be the active one. A window
    // already visible is its own origin and so keeps its place.
    const QWidget *origin = m_window->isVisible() ? m_window.data() : QApplication::activeWindow();
    // The look may have changed since the symbols were drawn.
    showSymbols();
    m_window->show();
    // Placed once shown, when its layout has given it the size it opens at.
    if (origin != m_window)
        placeOver(origin);
    m_window->raise();
    m_window->activateWindow();
}

void QKSettingsWindowController::placeOver(const QWidget *origin)
{
    QScreen *screen = origin ? origin->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame(QPoint(), m_window->frameGeometry().size());
    // Centred first, then clamped. On an available area 1920 wide from 0, a frame 600 wide may
    // start at 1320 at most (1919 - 600 + 1, as right() is the last pixel inside). The std::max
    // keeps the upper bound from falling below the lower one, which std::clamp requires.
    frame.moveCenter(origin ? origin->frameGeometry().center() : available.center());
    // Wholly on the screen; a window larger than the screen keeps its top left corner on it.
    frame.moveLeft(std::clamp(frame.left(), available.left(),
                              std::max(available.left(), available.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() - frame.height() + 1)));
    m_window->move(frame.topLeft());
}

void QKSettingsWindowController::showSymbols()
{
    for (const Pane &pane : std::as_const(m_panes)) {
        const QIcon icon = pdfSymbolIcon(paneSymbols().value(pane.identifier));
        pane.button->setIcon(icon);
    }
    // One style for the whole bar: a single pane without an icon switches all buttons to text
    // only.
    m_toolbar->setToolButtonStyle(
        std::all_of(m_panes.cbegin(), m_panes.cend(),
                    [](const Pane &pane) { return !pane.button->icon().isNull(); })
            ? Qt::ToolButtonTextUnderIcon
            : Qt::ToolButtonTextOnly);
}
