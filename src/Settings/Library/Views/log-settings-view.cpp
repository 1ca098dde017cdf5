/*
 * Shows the library's user log in a filtered list, with buttons to check the library, ask for
 * support and clear the log. The filter picker drives the model and the model feeds the list,
 * while refresh chooses between the list and the empty text and enables the clear button. Signals
 * from both the model and the store lead to refresh, because the list depends on the filtered rows
 * and the button on everything stored. The buttons call the public methods, so code that calls
 * those directly takes the same path.
 */
#include "Settings/Library/Views/log-settings-view.h"

#include "Database/Verify/library-verify.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Views/app-help-section.h"
#include "Settings/Library/Views/user-log-row-delegate.h"
#include "Settings/Library/user-log-list-model.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int rowGap = 8;
constexpr int emptyTextMargin = 40;
constexpr int pickerMaxWidth = 300;

// Where the icon theme lacks the picture, the button shows its text alone.
QPushButton *makeButton(const QString &key, const char *themeIcon, QWidget *parent)
{
    auto *button = new QPushButton(platform::lc(key), parent);
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeIcon));
    if (!icon.isNull())
        button->setIcon(icon);
    return button;
}

// Titles follow the order of allUserLogFilters, so a segment's index is also the filter's index in
// that array. The picker's handler and setSelectedFilter both depend on this.
QStringList filterTitles()
{
    QStringList titles;
    for (UserLogFilter filter : allUserLogFilters)
        titles.append(platform::lc(titleKey(filter)));
    return titles;
}

// A list whose wrapped rows get their heights again when the width changes: a top-to-bottom
// list lays out again only on height changes by itself.
class WrappingListView : public QListView
{
public:
    using QListView::QListView;

protected:
    // The new layout is delayed, so it runs from the event loop after the resize and not inside
    // it.
    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            scheduleDelayedItemsLayout();
    }
};

} // namespace

// The model and the picker must exist before their signals are connected, and refresh comes last
// because it uses the stack, the model and the clear button.
LogSettingsView::LogSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                 std::shared_ptr<UserLogStore> logStore, QWidget *parent)
    : QWidget(parent), m_library(library), m_store(std::move(logStore))
{
    // The list takes the height it is given.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowGap);

    auto *actions = new QHBoxLayout;
    m_verify = makeButton(QStringLiteral("s.log.verify"), "security-high", content);
    m_support = makeButton(QStringLiteral("s.log.support"), "mail-send", content);
    connect(m_verify, &QPushButton::clicked, this, &LogSettingsView::verify);
    connect(m_support, &QPushButton::clicked, this, &LogSettingsView::showSupportForm);
    actions->addWidget(m_verify, 0, Qt::AlignVCenter);
    actions->addWidget(m_support, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    column->addLayout(actions);

    auto *filters = new QHBoxLayout;
    m_filter = new QKSegmentedControl(filterTitles(), content);
    m_filter->setMaximumWidth(pickerMaxWidth);
    m_filter->setAccessibleName(platform::lc(QStringLiteral("s.log.filter")));
    m_clear = makeButton(QStringLiteral("s.log.clear"), "edit-delete", content);
    m_clear->setProperty("destructive", true);
    connect(m_clear, &QPushButton::clicked, this, &LogSettingsView::clearLog);
    filters->addWidget(m_filter, 0, Qt::AlignVCenter);
    filters->addStretch(1);
    filters->addWidget(m_clear, 0, Qt::AlignVCenter);
    column->addLayout(filters);

    m_model = new UserLogListModel(m_store, this);
    m_list = new WrappingListView(content);
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made the delegate's parent to
    // have it deleted too.
    m_list->setItemDelegate(new UserLogRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolling by pixel lets a row taller than the viewport be read in full, where scrolling by
    // item would jump from row to row.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wrapped rows differ in height, so the list may not apply one row's size to all of them.
    m_list->setUniformItemSizes(false);
    // Rows are laid out in batches with events handled in between, so a long log does not block
    // the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);

    m_empty = new QLabel(platform::lc(QStringLiteral("s.log.empty")), content);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(0, emptyTextMargin, 0, emptyTextMargin);
    m_empty->setWordWrap(true);
    QPalette secondary = m_empty->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_empty->setPalette(secondary);

    m_stack = new QStackedWidget(content);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    auto *section = new AppHelpSection(platform::lc(QStringLiteral("s.log.header")),
                                       QUrl(vqHelpLink(u"logs")), content, true, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(section);

    // This is the only place that sets the model's filter. The index comes from the titles built
    // in filterTitles, which keeps at() in range.
    connect(m_filter, &QKSegmentedControl::selectedIndexChanged, this,
            [this](int index) { m_model->setFilter(allUserLogFilters.at(std::size_t(index))); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &LogSettingsView::refresh);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &LogSettingsView::refresh);
    // An entry hidden by the filter may add no row to the model, yet it must enable the clear
    // button, so the store is watched as well.
    if (m_store)
        connect(m_store.get(), &UserLogStore::entriesChanged, this, &LogSettingsView::refresh);
    refresh();
}

LogSettingsView::~LogSettingsView() = default;

// Reads the model, so the answer is the filter the rows are really narrowed by.
UserLogFilter LogSettingsView::selectedFilter() const
{
    return m_model->filter();
}

// Moves the picker and leaves the model to the picker's signal, so both stay in step. A filter
// missing from the array changes nothing.
void LogSettingsView::setSelectedFilter(UserLogFilter filter)
{
    for (std::size_t i = 0; i < allUserLogFilters.size(); ++i)
        if (allUserLogFilters.at(i) == filter)
            m_filter->setSelectedIndex(int(i));
}

bool LogSettingsView::showsEmptyText() const
{
    return m_stack->currentWidget() == m_empty;
}

// With three entries stored and none matching the filter, the empty text shows while the clear
// button stays enabled. Without a store the button is disabled.
void LogSettingsView::refresh()
{
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty)
                                                       : static_cast<QWidget *>(m_list));
    // Enabled by what the log holds, whatever the filter shows.
    m_clear->setEnabled(m_store && !m_store->entries().isEmpty());
}

// Only queues the check and returns; nothing happens when the library has gone, is closing or has
// no import module.
void LogSettingsView::verify()
{
    const auto library = m_library.lock();
    if (!library || library->isClosing())
        return;
    const auto import = library->importModule();
    if (!import)
        return;
    // Queued with the imports, so it waits for a free slot like any of them.
    std::weak_ptr<QKFolvaraLibrary> weak = library;
    import->importQueue().addOperation([weak] {
        // Tested again because the library may close while the operation waits. The weak capture
        // keeps the queue from holding the library alive, and held keeps it alive during the check
        // itself.
        if (const auto held = weak.lock(); held && !held->isClosing())
            verifyLibraryIntegrity(held);
});
}

// The property has to be set before the command is performed, since this view is passed as the
// sender from which the target reads it.
void LogSettingsView::showSupportForm()
{
    // The application's target opens the form; it reads what to attach from the sender.
    setProperty("supportContext", QVariantMap {{QStringLiteral("attachLogs"), true}});
    platform::CommandRouter::shared().perform(QStringLiteral("doShowSupportForm:"), this, window());
}

// Updates no widget itself; the view follows through the signals connected in the constructor.
void LogSettingsView::clearLog()
{
    if (m_store)
        m_store->clear();
}
