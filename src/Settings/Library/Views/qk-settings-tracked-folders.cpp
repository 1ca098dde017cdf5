/*
 * Lists the library's tracked folders and lets the user add, remove and open them. Everything
 * meets in reloadSources, which refills m_sources and rebuilds the rows from it in the same order;
 * adding, removing, a folder notification and performDeinit all end there. Because row n of the
 * list stands for m_sources[n], the selection handlers turn row numbers straight into records. The
 * notification observer is registered when the pane becomes visible and is dropped by whichever
 * teardown step comes first.
 */
#include "Settings/Library/Views/qk-settings-tracked-folders.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/source-schema.h"
#include "Import/ObservedFolders/qk-sources.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/url-open.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Views/qk-source-table-cell-view.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <algorithm>

QKSettingsTrackedFolders::QKSettingsTrackedFolders(std::shared_ptr<QKFolvaraLibrary> library,
                                                   QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QKSettingsTrackedFolders::~QKSettingsTrackedFolders()
{
    // The notification center holds the callback, not this object, so it has to be taken back here
    // if no earlier step did so.
    removeObservers();
}

QUrl QKSettingsTrackedFolders::helpUrl()
{
    QUrl url(vqProductPageAddress(u"/help"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ref"), QStringLiteral("folvara-space"));
    url.setQuery(query);
    url.setFragment(QStringLiteral("observe"));
    return url;
}

QWidget *QKSettingsTrackedFolders::loadView()
{
    auto *view = new QWidget;
    auto *intro = new QLabel(platform::lc(QStringLiteral("source.settings.info")), view);
    intro->setWordWrap(true);
    m_tableView = new QListWidget(view);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setUniformItemSizes(false);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setResizeMode(QListView::Adjust);
    connect(m_tableView, &QListWidget::itemDoubleClicked, this,
            &QKSettingsTrackedFolders::doDoubleClick);

    // Small square buttons under the list, as in the platform's list editors.
    const auto button = [view](const QString &text, const QString &tip, const QString &name) {
        auto *made = new QToolButton(view);
        made->setText(text);
        made->setToolTip(tip);
        made->setObjectName(name);
        made->setAutoRaise(false);
        return made;
    };
    auto *add = button(QStringLiteral("+"), platform::lc(QStringLiteral("source.add")),
                       QStringLiteral("addSource"));
    m_removeButton = button(QStringLiteral("\u2212"), platform::lc(QStringLiteral("source.remove")),
                            QStringLiteral("removeSource"));
    // The list starts without a selection, and itemSelectionChanged reports only later changes, so
    // the first state is set by hand.
    m_removeButton->setEnabled(false);
    auto *help = button(QStringLiteral("?"), platform::lc(QStringLiteral("g.help")),
                        QStringLiteral("help"));
    connect(add, &QToolButton::clicked, this, &QKSettingsTrackedFolders::doAddSource);
    connect(m_removeButton, &QToolButton::clicked, this, &QKSettingsTrackedFolders::doRemoveSource);
    connect(help, &QToolButton::clicked, this, &QKSettingsTrackedFolders::doOpenHelp);
    connect(m_tableView, &QListWidget::itemSelectionChanged, this,
            [this] { m_removeButton->setEnabled(!m_tableView->selectedItems().isEmpty()); });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(add);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(intro);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);
    view->setMinimumSize(420, 240);
    // Comes last because the rows need m_tableView; a reload before this point only collects the
    // records.
    reloadSources();
    return view;
}

void QKSettingsTrackedFolders::reloadSources()
{
    // Cleared before the library is looked up, so a missing library or a detached pane ends with
    // an empty list and not with the previous records.
    m_sources.clear();
    const auto library = this->library();
    const auto moc = library && !m_detached ? library->mainContext() : nullptr;
    if (moc) {
        m_sources = SourceSchema::vqAllActiveWithMoc(*moc);
        // Titles are compared by the rules of the user's locale, and a missing title counts as
        // empty text. The stable sort leaves folders with equal titles in the order in which the
        // query returned them.
        std::stable_sort(m_sources.begin(), m_sources.end(), [](const auto &a, const auto &b) {
            return a->title().value_or(QString()).localeAwareCompare(b->title().value_or(QString()))
                < 0;
        });
    }
    // The records are refreshed even when there is no list widget, either because the view is not
    // built yet or because it has been destroyed and the QPointer is null.
    if (!m_tableView)
        return;
    m_tableView->clear();
    for (const auto &source : m_sources) {
        auto *item = new QListWidgetItem(m_tableView);
        auto *cell = new QKSourceTableCellView(source);
        // The cell has already changed the record when it emits this, so only the save is left to
        // do. The library is looked up at that moment and not captured, so the row does not keep
        // it alive.
        connect(cell, &QKSourceTableCellView::deleteAfterImportChanged, this, [this] {
            const auto library = this->library();
            if (const auto moc = library ? library->mainContext() : nullptr)
                vqSaveAndHandleError(*moc);
        });
        // The rows take the list's width; only their height comes from the cell.
        item->setSizeHint(QSize(0, cell->sizeHint().height()));
        // The list takes ownership of the cell, which was created without a parent, and disposes
        // of it when the rows are rebuilt.
        m_tableView->setItemWidget(item, cell);
    }
}

void QKSettingsTrackedFolders::setupViewVisible()
{
    // A token means that the observer is already in place. Registering again would overwrite it,
    // and the first observer could then no longer be removed.
    if (m_folderUpdates)
        return;
    m_folderUpdates = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqWillUpdateWatchedFoldersList, nullptr, {},
        [self = QPointer(this)](const platform::Notification &) {
            if (self)
                self->handleFolderUpdate();
        });
}

void QKSettingsTrackedFolders::cleanupViewVisible()
{
    removeObservers();
}

void QKSettingsTrackedFolders::prepareForDestruction()
{
    // Done before the base class takes the controller down, so that no folder notification starts
    // a reload in the middle of it.
    removeObservers();
    VqViewController::prepareForDestruction();
}

void QKSettingsTrackedFolders::removeObservers()
{
    // The exchange empties the member before the observer is removed. Several teardown paths may
    // therefore call this in any order: the first removes the observer, the others find no token
    // and do nothing, and setupViewVisible can register anew.
    if (const auto token = std::exchange(m_folderUpdates, std::nullopt))
        platform::NotificationCenter::defaultCenter().removeObserver(*token);
}

void QKSettingsTrackedFolders::performDeinit()
{
    // Must be set before the reload, which then skips the library and leaves both m_sources and
    // the list empty. Nothing in this class sets it back, so later reloads stay empty too.
    m_detached = true;
    removeObservers();
    reloadSources();
}

void QKSettingsTrackedFolders::doAddSource()
{
    QWidget *window = isViewLoaded() ? view()->window() : nullptr;
    if (!window || !window->isVisible()) {
        vqLog().warning(QStringLiteral("#source Cannot add source: no window available."));
        return;
    }
    auto *panel = new QFileDialog(window);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The panel is opened without blocking, so the choice arrives here after doAddSource has
    // returned. Cancelling does not emit accepted, and an accepted panel without a URL passes
    // nullopt, which addChosenFolder ignores.
    connect(panel, &QFileDialog::accepted, this, [self = QPointer(this), panel] {
        const QList<QUrl> urls = panel->selectedUrls();
        if (self)
            self->addChosenFolder(urls.isEmpty() ? std::nullopt : std::optional(urls.first()));
    });
    panel->open();
}

void QKSettingsTrackedFolders::addChosenFolder(const std::optional<QUrl> &folder)
{
    const auto library = this->library();
    const auto sources = library ? library->sourcesModule() : nullptr;
    if (!folder || !sources)
        return;
    sources->addTrackedFolder(*folder, true);
    // Reloads directly and does not rely on the folder notification, which is heard only between
    // setupViewVisible and cleanupViewVisible.
    reloadSources();
}

void QKSettingsTrackedFolders::doRemoveSource()
{
    const auto library = this->library();
    const auto sources = library ? library->sourcesModule() : nullptr;
    if (!sources || !m_tableView)
        return;
    // All records are collected before the first removal, because a folder notification during the
    // removal would rebuild m_sources and shift its rows. With rows 0 and 2 selected, this holds
    // m_sources[0] and m_sources[2], and the shared pointers keep them alive.
    std::vector<std::shared_ptr<SourceSchema>> selected;
    for (int row = 0; row < m_tableView->count(); ++row) {
        if (m_tableView->item(row)->isSelected() && row < int(m_sources.size()))
            selected.push_back(m_sources[size_t(row)]);
    }
    sources->removeTrackedFolders(selected);
    reloadSources();
}

// Opens a single folder, the topmost selected one: with rows 1 and 3 selected, only row 1 is
// opened.
void QKSettingsTrackedFolders::doDoubleClick()
{
    if (!m_tableView)
        return;
    for (int row = 0; row < m_tableView->count(); ++row) {
        if (!m_tableView->item(row)->isSelected() || row >= int(m_sources.size()))
            continue;
        if (const auto url = m_sources[size_t(row)]->folderURL())
            vqOpenURLString(url->toString(QUrl::FullyEncoded));
        // Stands outside the check for a URL, so a topmost selected row without one ends the
        // search and the next selected row is not tried.
        return;
    }
}

void QKSettingsTrackedFolders::doOpenHelp()
{
    const QUrl url = helpUrl();
    if (url.isValid())
        vqOpenURLString(url.toString(QUrl::FullyEncoded));
}

void QKSettingsTrackedFolders::handleFolderUpdate()
{
    // The rows are rebuilt from scratch, so a selection in the list does not survive the
    // notification.
    reloadSources();
}
