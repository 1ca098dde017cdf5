/*
 * Builds the chooser's widgets once, in the constructor, and fills the list through reload() there
 * and again at each show. What the user picks leaves through the std::function members of
 * m_actions, and each is tested before its call, so an unset one turns its control into a no-op.
 * The adapter at the end shows the window and takes it away; m_orderingOut lets closeEvent() tell
 * its close from one made by the user.
 */
#include "App/Views/qk-chooser-window.h"

#include "App/Views/qk-main-menu.h"
#include "Libs/Extensions/localization.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

QKChooserWindow::QKChooserWindow(Actions actions, QWidget *parent)
    : QMainWindow(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("chooserWindow"));
    setWindowTitle(vqLocalized(QStringLiteral("chooser.title")));
    setMinimumSize(560, 400);
    resize(640, 440);
    vqInstallMainMenu(this);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *title = new QLabel(vqLocalized(QStringLiteral("chooser.heading")), content);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto *hint = new QLabel(vqLocalized(QStringLiteral("chooser.recent")), content);
    column->addWidget(hint);

    m_list = new QListWidget(content);
    m_list->setObjectName(QStringLiteral("recentLibraries"));
    m_list->setIconSize(QSize(24, 24));
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(3);
    column->addWidget(m_list, 1);
    m_empty = new QLabel(vqLocalized(QStringLiteral("chooser.noRecent")), content);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setEnabled(false);
    column->addWidget(m_empty, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *newLibrary = new QPushButton(vqLocalized(QStringLiteral("chooser.new")), content);
    newLibrary->setObjectName(QStringLiteral("chooserNew"));
    auto *newFolder = new QPushButton(vqLocalized(QStringLiteral("chooser.newFolder")), content);
    newFolder->setObjectName(QStringLiteral("chooserNewFolder"));
    auto *other = new QPushButton(vqLocalized(QStringLiteral("chooser.openOther")), content);
    other->setObjectName(QStringLiteral("chooserOpenOther"));
    m_open = new QPushButton(vqLocalized(QStringLiteral("chooser.open")), content);
    m_open->setObjectName(QStringLiteral("chooserOpen"));
    m_open->setDefault(true);
    buttons->addWidget(newLibrary);
    buttons->addWidget(newFolder);
    buttons->addStretch(1);
    buttons->addWidget(other);
    buttons->addWidget(m_open);
    column->addLayout(buttons);
    setCentralWidget(content);

    // Both New buttons share the newLibrary action; the flag is its isFolder argument, false here
    // and true for the folder button.
    connect(newLibrary, &QPushButton::clicked, this, [this] {
        if (m_actions.newLibrary)
            m_actions.newLibrary(false);
    });
    connect(newFolder, &QPushButton::clicked, this, [this] {
        if (m_actions.newLibrary)
            m_actions.newLibrary(true);
    });
    connect(other, &QPushButton::clicked, this, [this] {
        if (m_actions.openPanel)
            m_actions.openPanel();
    });
    connect(m_open, &QPushButton::clicked, this, &QKChooserWindow::openSelected);
    connect(m_list, &QListWidget::itemActivated, this, &QKChooserWindow::openSelected);
    // The row is -1 when the list has no current item, so Open is enabled just while there is
    // something to open.
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this](int row) { m_open->setEnabled(row >= 0); });
    reload();
}

void QKChooserWindow::reload()
{
    m_list->clear();
    const QVariantList recent
        = m_actions.recentDocuments ? m_actions.recentDocuments() : QVariantList();
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QVariant &entry : recent) {
        const QVariantMap map = entry.toMap();
        // Passing m_list to the constructor appends the item and gives the list its ownership; the
        // clear() of the next reload deletes it.
        auto *item = new QListWidgetItem(icon,
                                         map.value(QStringLiteral("title")).toString()
                                             + QStringLiteral("\n")
                                             + map.value(QStringLiteral("path")).toString(),
                                         m_list);
        // openSelected() reads the URL back from this role; the item's text is for display.
        item->setData(Qt::UserRole, map.value(QStringLiteral("url")));
        item->setToolTip(map.value(QStringLiteral("path")).toString());
    }
    // The list and the placeholder have the same stretch in the column, so whichever of the two is
    // visible takes the free space.
    m_list->setVisible(!recent.isEmpty());
    m_empty->setVisible(recent.isEmpty());
    if (!recent.isEmpty())
        m_list->setCurrentRow(0);
    // Needed besides the currentRowChanged handler: when the first reload finds no libraries the
    // row never changes, no signal comes, and the button would keep its initial enabled state.
    m_open->setEnabled(!recent.isEmpty());
}

void QKChooserWindow::openSelected()
{
    // Serves the Open button and an activated row alike by reading the current item. The URL is
    // taken out of the item before the action runs, so a reload during the call may delete the
    // item.
    const QListWidgetItem *item = m_list->currentItem();
    if (!item || !m_actions.openLibrary)
        return;
    m_actions.openLibrary(item->data(Qt::UserRole).toUrl());
}

void QKChooserWindow::orderOut()
{
    // close() delivers the close event before it returns, so the flag is up for exactly that event
    // and closedByUser stays silent.
    m_orderingOut = true;
    close();
    m_orderingOut = false;
}

void QKChooserWindow::showEvent(QShowEvent *event)
{
    // The list is read before the window appears; this also puts the selection back on the first
    // row at each show.
    reload();
    QMainWindow::showEvent(event);
}

void QKChooserWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (!m_orderingOut && m_actions.closedByUser)
        m_actions.closedByUser();
}

void QKChooserAdapter::openChooser()
{
    // The QPointer turns null when the window is destroyed, so the adapter may outlive it.
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QKChooserAdapter::closeChooser()
{
    if (m_window && m_window->isVisible())
        m_window->orderOut();
}
