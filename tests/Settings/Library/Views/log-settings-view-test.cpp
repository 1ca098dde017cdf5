/*
 * Follows the user log from store to screen: entries put into a shared UserLogStore come out of
 * UserLogListModel as filtered rows, newest first, and LogSettingsView shows them beside its
 * filter picker and its clear, verify and support buttons. The tests fill a store, build a view or
 * a model on it and compare rows, signals and button states. Where a test clicks or measures, it
 * first shows the view and waits until the window is exposed. The last two tests run on a library
 * opened by a fixture, whose integrity check writes its findings into the same log.
 */
#include "Cocoa/qk-transformers.h"
#include "Import/qk-import.h"
#include "Library/library-test-support.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Foundation/date-format.h"
#include "Platform/Foundation/operation-queue.h"
#include "Settings/Library/Views/log-settings-view.h"
#include "Settings/Library/Views/user-log-row-delegate.h"
#include "Settings/Library/user-log-list-model.h"
#include "support/locale-scope.h"
#include "support/test-environment.h"
#include "support/url-recorder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Stands in for the application delegate at the end of the command chain.
class SupportRecorder : public QObject, public platform::CommandTarget
{
public:
    // The name has to match exactly, with its trailing colon. Any other command is declined here.
    bool handlesCommand(const QString &command) const override
    {
        return command == QStringLiteral("doShowSupportForm:");
    }
    // Reads the context from a dynamic property of the sender at the moment of the call, so sender
    // must not be null. A sender without that property adds an empty map, which keeps both lists
    // the same length and paired by index.
    void performCommand(const QString &command, QObject *sender) override
    {
        commands.append(command);
        contexts.append(sender->property("supportContext").toMap());
    }
    QStringList commands;
    QList<QVariantMap> contexts;
};

// Builds an entry with a time of the test's choosing. The ISO texts used here carry no zone, so Qt
// reads them as local time and toLocalTime leaves the clock reading as written:
// "2026-03-01T09:00:00" is nine in the morning in whatever zone the tests run. The fresh UUID
// keeps entries distinct even when their text and time are equal.
UserLogEntry entry(UserLogLevel level, const QString &message, const QString &when,
                   const QVariant &userInfo = {})
{
    return UserLogEntry {QUuid::createUuid(),
                         QDateTime::fromString(when, Qt::ISODate).toLocalTime(), level, message,
                         userInfo};
}

// The return type fixes the count at three, so a filter list of another size no longer compiles
// here and the tests below have to be looked at again.
const std::array<UserLogFilter, 3> &filters()
{
    return allUserLogFilters;
}

// Collects the stamps of the rows under the current filter, so that a failed date check prints the
// whole column and not just two lists of booleans.
QStringList stamps(const UserLogListModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.timestampText(row));
    return result;
}

// Each filter has to come back from its own raw value, while near misses such as a shortened name
// or a trailing space give no filter at all. The lookup therefore neither trims nor guesses.
TEST(UserLogFilter, RawValuesAreTheIdentities)
{
    for (UserLogFilter filter : filters())
        EXPECT_EQ(userLogFilterFromRaw(rawValue(filter)), filter);
    for (const char *raw : {"", "All", "error", "warn", "warnAndError "})
        EXPECT_FALSE(userLogFilterFromRaw(QString::fromLatin1(raw))) << raw;
}

// The empty text depends on the rows that pass the filter, the clear button on the log as a whole.
// A single info entry shows the difference: under warnAndError no row is left and the empty text
// appears, yet the button stays enabled because there is still an entry to clear.
TEST(LogSettingsView, EmptyTextAndClearButtonFollowTheLogNotTheFilter)
{
    auto store = std::make_shared<UserLogStore>();
    LogSettingsView view(nullptr, store);
    for (UserLogFilter filter : filters()) {
        view.setSelectedFilter(filter);
        EXPECT_TRUE(view.showsEmptyText()) << rawValue(filter).toStdString();
        EXPECT_FALSE(view.clearButton()->isEnabled());
    }
    store->info(QStringLiteral("Imported 3 documents"));
    const std::map<UserLogFilter, bool> emptyUnder {{UserLogFilter::all, false},
                                                    {UserLogFilter::warnAndError, true},
                                                    {UserLogFilter::errorOnly, true}};
    for (const auto &[filter, empty] : emptyUnder) {
        view.setSelectedFilter(filter);
        EXPECT_EQ(view.showsEmptyText(), empty) << rawValue(filter).toStdString();
        EXPECT_TRUE(view.clearButton()->isEnabled());
    }
    // The picker drives the same filter.
    view.filterPicker()->setSelectedIndex(0);
    EXPECT_EQ(view.selectedFilter(), UserLogFilter::all);
    EXPECT_FALSE(view.showsEmptyText());
}

// A stamp carries the date when its row is the first or when the row above it, in the filtered
// list, belongs to another day. Under the all filter i3, e2 and w1 each open a day, so they are
// dated, while w2 and i2 follow e2 on 2 March and show the time alone.
TEST(LogSettingsView, TheDateShowsOnTheFirstRowOfEachDayOfTheFilteredRows)
{
    auto store = std::make_shared<UserLogStore>();
    for (const UserLogEntry &e :
         {entry(UserLogLevel::warn, QStringLiteral("w1"), QStringLiteral("2026-03-01T09:00:00")),
          entry(UserLogLevel::info, QStringLiteral("i2"), QStringLiteral("2026-03-02T10:00:00")),
          entry(UserLogLevel::warn, QStringLiteral("w2"), QStringLiteral("2026-03-02T11:00:00")),
          entry(UserLogLevel::error, QStringLiteral("e2"), QStringLiteral("2026-03-02T11:30:00")),
          entry(UserLogLevel::info, QStringLiteral("i3"), QStringLiteral("2026-03-03T00:10:00"))})
        store->append(e);
    UserLogListModel model(store);
    // Recognises a date by its year, written with four or two digits. This works because none of
    // the times above contains a 26; an entry at 10:26 would be taken for a dated one.
    auto isTimeOnly = [&](const QString &stamp) {
        return !stamp.contains(QString::number(2026)) && !stamp.contains(QStringLiteral("26"));
    };
    struct Case
    {
        UserLogFilter filter;
        QStringList messages;
        // One flag for each row in list order, true where the stamp is expected to be the time
        // alone.
        QList<bool> timeOnly;
    };
    // Newest first: the top row of each day carries the date.
    const Case cases[] = {
        {UserLogFilter::all, {"i3", "e2", "w2", "i2", "w1"}, {false, false, true, true, false}},
        // w1 sits below e2 and w2 of the day after in this list, so it shows its date.
        {UserLogFilter::warnAndError, {"e2", "w2", "w1"}, {false, true, false}},
        {UserLogFilter::errorOnly, {"e2"}, {false}},
    };
    // One model goes through the three filters in turn, so each pass also checks that setFilter
    // replaces the rows and stamps of the filter before.
    for (const Case &c : cases) {
        model.setFilter(c.filter);
        QStringList messages;
        QList<bool> timeOnly;
        for (int row = 0; row < model.rowCount(); ++row) {
            messages.append(model.entryAt(row).message);
            timeOnly.append(isTimeOnly(model.timestampText(row)));
        }
        EXPECT_EQ(messages, c.messages) << rawValue(c.filter).toStdString();
        EXPECT_EQ(timeOnly, c.timeOnly) << stamps(model).join(" | ").toStdString();
    }
    // The last case left a single row. The checks below read row 4, which is w1, the oldest entry,
    // and exists only with all five rows listed.
    model.setFilter(UserLogFilter::all);
    // A row showing the time alone shows the same time as a full stamp would.
    EXPECT_TRUE(model.timestampText(4).endsWith(
        u' ' + platform::formatMediumTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)))));
    // A full stamp starts with the day as the document list writes dates.
    for (const char *name : {"C", "en_US", "de_DE", "fr_FR"}) {
        testsupport::LocaleScope scope {QLocale(QString::fromLatin1(name))};
        // A new model is built under each locale, so no text prepared under an earlier one can
        // reach the check. The expected date is formatted inside the same scope, which puts both
        // sides in one locale.
        const UserLogListModel shown(store);
        EXPECT_TRUE(shown.timestampText(4).startsWith(
            QKShortDateTransformer::stringFromDate(QDate(2026, 3, 1).startOfDay()) + u' '))
            << name << ": " << shown.timestampText(4).toStdString();
    }
}

// The place of a row comes from the time of its entry, not from its arrival: b, dated 2 March, is
// appended first and a, dated 1 March, second, and b still lists on top. The cases further down
// repeat this with the view already built, so inserting into a live list is covered as well as the
// first fill.
TEST(LogSettingsView, RowsListTheNewestEntryFirstWhateverOrderTheyArrivedIn)
{
    auto store = std::make_shared<UserLogStore>();
    store->append(
        entry(UserLogLevel::info, QStringLiteral("b"), QStringLiteral("2026-03-02T10:00:00")));
    store->append(
        entry(UserLogLevel::warn, QStringLiteral("a"), QStringLiteral("2026-03-01T10:00:00")));
    LogSettingsView view(nullptr, store);
    const QAbstractItemModel *model = view.model();
    auto messages = [&] {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row)
            result.append(model->index(row, 0).data().toString());
        return result;
    };
    EXPECT_EQ(messages(), QStringList({"b", "a"}));
    int insertedAtTop = 0;
    // The comparison adds 0 or 1, so this counts the inserts that begin at row 0. Entries c and d
    // land there and "late" goes to row 2, which makes the 2 expected below. The count is read
    // before "now" is logged, since that entry goes to the top as well.
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first) { insertedAtTop += first == 0; });
    struct Case
    {
        UserLogEntry added;
        QStringList rows;
    };
    // The cases share one store and build on each other, so their order matters: each expected
    // list includes the entries added by the cases before it.
    const Case cases[] = {
        {entry(UserLogLevel::error, "c", "2026-03-03T10:00:00"), {"c", "b", "a"}},
        // Two entries of the same moment: the later one added is above.
        {entry(UserLogLevel::info, "d", "2026-03-03T10:00:00"), {"d", "c", "b", "a"}},
        // One that arrives late goes to its place in time.
        {entry(UserLogLevel::info, "late", "2026-03-02T12:00:00"), {"d", "c", "late", "b", "a"}},
    };
    for (const Case &c : cases) {
        store->append(c.added);
        EXPECT_EQ(messages(), c.rows) << c.added.message.toStdString();
    }
    EXPECT_EQ(insertedAtTop, 2);
    store->info(QStringLiteral("now"));
    EXPECT_EQ(messages().constFirst(), QStringLiteral("now"));
}

// Logging into a live view adds rows singly and never resets the model. With warnAndError chosen,
// the warning and the error make two rows and two insert signals, and the info entry between them
// makes neither. The second half clears the log and expects the store, the list and the button to
// agree.
TEST(LogSettingsView, AppendsArriveAsRowsAndAClearEmptiesListAndBadge)
{
    auto store = std::make_shared<UserLogStore>();
    LogSettingsView view(nullptr, store);
    view.resize(700, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setSelectedFilter(UserLogFilter::warnAndError);
    int inserted = 0;
    int resets = 0;
    // Connected after the filter is set, so that signals from the filter change itself are not
    // counted.
    QObject::connect(view.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(view.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    store->warn(QStringLiteral("Exchange rates could not be loaded"));
    store->info(QStringLiteral("Imported"));
    store->error(QStringLiteral("A file could not be read"));
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(store->warningAndErrorCount(), 2);
    EXPECT_TRUE(store->hasWarningsOrErrors());

    struct Case
    {
        const char *how;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"click", [&] { QTest::mouseClick(view.clearButton(), Qt::LeftButton); }},
        {"keyboard",
         [&] {
             // The button takes the focus first, as it would for someone using the keyboard; Space
             // is the key that presses a focused button.
             view.clearButton()->setFocus();
             QTest::keyClick(view.clearButton(), Qt::Key_Space);
         }},
    };
    for (const Case &c : cases) {
        // Each pass needs something to clear. The press before it left the button disabled, and a
        // disabled button ignores clicks and keys, so a new error has to enable it again.
        store->error(QStringLiteral("Again ") + QString::fromLatin1(c.how));
        ASSERT_TRUE(view.clearButton()->isEnabled());
        c.press();
        // The checks follow the press without any wait, so a clear has to reach the store, the
        // list and the button before the press returns.
        EXPECT_TRUE(store->entries().isEmpty()) << c.how;
        EXPECT_EQ(view.model()->rowCount(), 0) << c.how;
        EXPECT_TRUE(view.showsEmptyText()) << c.how;
        EXPECT_FALSE(store->hasWarningsOrErrors()) << c.how;
        EXPECT_EQ(store->warningAndErrorCount(), 0) << c.how;
        EXPECT_FALSE(view.clearButton()->isEnabled()) << c.how;
    }
}

// The type of the user info decides, not how it reads: a QUrl gives the row a link, while a
// QString holding an address gives none, just like an entry with nothing attached.
TEST(LogSettingsView, OnlyAUrlGivesARowItsHelpLinkAndAClickOpensIt)
{
    UrlRecorder recorder;
    auto store = std::make_shared<UserLogStore>();
    const QUrl help(QStringLiteral("https://example.org/help#errchecksum"));
    // Added oldest first, so they list in the reverse order.
    store->warn(QStringLiteral("Nothing attached"));
    store->warn(QStringLiteral("A text as user info"), QStringLiteral("https://example.org"));
    store->warn(QStringLiteral("Checksum mismatch"), help);
    LogSettingsView view(nullptr, store);
    view.resize(700, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto *model = view.model();
    EXPECT_EQ(model->index(0).data(UserLogListModel::linkRole).toUrl(), help);
    EXPECT_FALSE(model->index(1).data(UserLogListModel::linkRole).isValid());
    EXPECT_FALSE(model->index(2).data(UserLogListModel::linkRole).isValid());

    QListView *list = view.listView();
    // A click on the message is no click on the link.
    const QRect first = list->visualRect(model->index(0));
    // The click goes to the viewport because visualRect answers in viewport coordinates and the
    // list takes its mouse events there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(200, 8));
    EXPECT_TRUE(recorder.opened.isEmpty());
    // The link has no widget of its own to click, so its place is asked from the delegate's
    // linkRect, given the row's rectangle less 4 pixels at the bottom.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      UserLogRowDelegate::linkRect(first.adjusted(0, 0, 0, -4)).center());
    EXPECT_EQ(recorder.opened, QList<QUrl> {help});
    // Where the second row would have its link, nothing opens.
    const QRect second = list->visualRect(model->index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      UserLogRowDelegate::linkRect(second.adjusted(0, 0, 0, -4)).center());
    // Row 1 is the entry with the QString, so the one address recorded is still that of the first
    // row.
    EXPECT_EQ(recorder.opened.size(), 1);
}

// Row height follows the text: a narrower list breaks the long message into more lines and its row
// grows. The long entry is added last and is therefore row 0, with "Short" below it as row 1.
TEST(LogSettingsView, LongMessagesWrapInNarrowWidths)
{
    auto store = std::make_shared<UserLogStore>();
    const QString longText
        = QStringLiteral("The document could not be imported because ").repeated(6);
    store->info(QStringLiteral("Short"));
    store->error(longText);
    LogSettingsView view(nullptr, store);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *list = view.listView();
    auto rowRect = [&](int row) { return list->visualRect(view.model()->index(row)); };
    // The list lays its rows out again a moment after a resize.
    auto settled = [&] { return rowRect(1).top() == rowRect(0).bottom() + 1; };
    view.resize(900, 400);
    ASSERT_TRUE(QTest::qWaitFor(settled));
    const int wide = rowRect(0).height();
    view.resize(420, 400);
    // The old layout already satisfies settled, so the wait also asks for a height other than the
    // wide one. Whether the row grew or shrank is left to the check after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowRect(0).height() != wide && settled(); }));
    EXPECT_GT(rowRect(0).height(), wide);
    // Nothing runs past the right edge: the rows are as wide as the list.
    EXPECT_LE(rowRect(0).right(), list->viewport()->width());
}

// The button does not open the form itself but sends a command through the shared router, with the
// request for logs as its context. The recorder, set as the application target, catches both.
TEST(LogSettingsView, SupportOpensTheFormWithTheLogsAttached)
{
    SupportRecorder recorder;
    platform::CommandRouter::shared().setApplicationTarget(&recorder);
    LogSettingsView view(nullptr, std::make_shared<UserLogStore>());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.supportButton(), Qt::LeftButton);
    // The router outlives this test and the recorder does not, so the target is taken back before
    // the results are read.
    platform::CommandRouter::shared().setApplicationTarget(nullptr);
    EXPECT_EQ(recorder.commands, QStringList {QStringLiteral("doShowSupportForm:")});
    ASSERT_EQ(recorder.contexts.size(), 1);
    EXPECT_EQ(recorder.contexts.first(), (QVariantMap {{QStringLiteral("attachLogs"), true}}));
}

class LogTabOfALibrary : public ::testing::Test
{
protected:
    LogTabOfALibrary()
    {
        folder = libtest::makeLibraryFolder();
        library = shell.openReady(folder);
    }

    // An asset file no transaction names: the check reports it as orphaned.
    void leaveAnOrphanedAsset()
    {
        QDir(folder).mkpath(QStringLiteral("transactions/ZZ"));
        // Opening a QFile does not create missing folders, so the path has to exist before the
        // file is written.
        QDir(folder).mkpath(QStringLiteral("assets/ZZ/1"));
        QFile file(folder + QStringLiteral("/assets/ZZ/1/0.dat"));
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left behind");
    }

    // Looks at the rows of the current filter only and compares just the start of each message.
    // The same text can thus be present under all and absent under warnAndError.
    bool rowsContain(const LogSettingsView &view, QStringView start) const
    {
        for (int row = 0; row < view.model()->rowCount(); ++row)
            if (view.model()->entryAt(row).message.startsWith(start))
                return true;
        return false;
    }

    // Declared before library and so destroyed after it: the fixture lets go of its library
    // pointer while the shell still exists.
    libtest::Shell shell;
    QString folder;
    std::shared_ptr<QKFolvaraLibrary> library;
};

// A check asked for during imports has to wait for them. The test occupies every slot of the
// import queue with operations that hold until released, presses verify, sees that no finding
// appears, and then lets the queue go on and waits for the rows.
TEST_F(LogTabOfALibrary, VerifyWaitsForTheImportsAndItsFindingsBecomeRows)
{
    ASSERT_TRUE(library && library->importModule());
    leaveAnOrphanedAsset();
    LogSettingsView view(library, library->userLogStore());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    platform::OperationQueue &queue = library->importModule()->importQueue();
    const int slots = queue.maxConcurrentOperationCount();
    ASSERT_GT(slots, 0);
    // Both are atomic because they cross threads: the test sets released and the operations read
    // it, while the operations raise running and the test reads it.
    std::atomic<bool> released = false;
    std::atomic<int> running = 0;
    for (int n = 0; n < slots; ++n)
        queue.addOperation([&] {
            ++running;
            while (!released)
                QThread::msleep(2);
        });
    // Verify is pressed only once every slot is known to be busy; otherwise the queue might not
    // have started its work yet and the waiting would prove nothing.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return running == slots; }));
    QTest::mouseClick(view.verifyButton(), Qt::LeftButton);
    // The absence of a row cannot be waited for, so this gives a check that started too early the
    // time to show itself.
    QTest::qWait(150);
    EXPECT_FALSE(rowsContain(view, u"Verify:"));
    released = true;
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return rowsContain(view, u"Verify: Library integrity check failed"); }));
    // The one orphan is the 0.dat file laid down before the view was built.
    EXPECT_TRUE(rowsContain(view, u"Verify: 1 orphaned asset(s)"));
    // Every character of every row is one the list's font draws (no missing-glyph boxes), and
    // the rows read as sentences, not as dumps of stored keys.
    const QFontMetrics metrics(view.listView()->font());
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        const QString text = view.model()->index(row, 0).data().toString();
        // Going by code points keeps a character outside the basic plane whole instead of
        // splitting it into two surrogates. The newline is let through because it breaks the line
        // and needs no glyph.
        for (char32_t c : text.toUcs4())
            EXPECT_TRUE(c == U'\n' || metrics.inFontUcs4(c))
                << text.toStdString() << " U+" << std::hex << unsigned(c);
        EXPECT_FALSE(text.contains(QStringLiteral(" = ")) || text.contains(u"info.json"))
            << text.toStdString();
    }
    // The failure has to be logged at a level that passes this filter, and the "Checked" line at
    // one that does not.
    view.setSelectedFilter(UserLogFilter::warnAndError);
    EXPECT_TRUE(rowsContain(view, u"Verify: Library integrity check failed"));
    EXPECT_FALSE(rowsContain(view, u"Verify: Checked "));
}

// The view gets the log store separately from the library, so its rows remain after the library is
// closed and released. A press on verify must then leave both the rows and the import queue as
// they are.
TEST_F(LogTabOfALibrary, AClosedLibraryKeepsItsRowsAndVerifyDoesNothing)
{
    LogSettingsView view(library, library->userLogStore());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    library->userLog().warn(QStringLiteral("Before closing"));
    // Fetched before the close, because library is null after the reset and no longer leads to the
    // queue.
    const auto import = library->importModule();
    library->close();
    library.reset();
    // Lets the event loop run, so that events posted by the close are handled before the rows are
    // checked.
    QTest::qWait(20);
    EXPECT_TRUE(rowsContain(view, u"Before closing"));
    QTest::mouseClick(view.verifyButton(), Qt::LeftButton);
    if (import) {
        // Zero operations means the press left nothing waiting or running in the import queue.
        EXPECT_EQ(import->importQueue().operationCount(), 0);
    }
    EXPECT_TRUE(rowsContain(view, u"Before closing"));
}

} // namespace
