// The document list as the user meets it, offscreen: an open library, the list in a library
// window beside a stand-in of the source list, driven by clicks, keys and the notifications
// of the rest of the program.
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/asset-tmp-copies.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Import/qk-import-session.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/library-test-support.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/UI/Views/painted-text.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Libs/UI/Views/vq-view.h"
#include "Libs/UI/folvara-colors.h"
#include "Lists/Views/document-list-destination-manager.h"
#include "Lists/Views/qk-document-list-actions.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-document-row-delegate.h"
#include "Lists/Views/qk-document-table-view-controller.h"
#include "Lists/Views/qk-filter-button.h"
#include "Lists/Views/qk-filter-view-controller.h"
#include "Lists/Views/qk-filter-view.h"
#include "Lists/Views/qk-placeholder-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Lists/search-predicate.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Tree/qk-tree-factory.h"
#include "TreeObjects/qk-state.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"
#include "support/log-capture.h"
#include "support/url-recorder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using platform::Predicate;

// One store for the whole process: what a test writes here the list reads, and setSortByField
// writes back into it. That is why SetUp and TearDown both clear the two sort keys.
platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

QKTreeObjectPtr makeNode(const char *uid, std::optional<Predicate> predicate,
                         QKTreeObject::Kind kind = QKTreeObject::Kind::plain)
{
    QKTreeObjectPtr node;
    if (kind == QKTreeObject::Kind::category)
        node = std::make_shared<QKCategoryTreeObject>(QString::fromLatin1(uid));
    else if (kind == QKTreeObject::Kind::journal)
        node = std::make_shared<QKJournalTreeObject>(QString::fromLatin1(uid));
    else
        node = std::make_shared<QKTreeObject>(QString::fromLatin1(uid));
    node->setUid(QString::fromLatin1(uid));
    node->predicate = std::move(predicate);
    return node;
}

// Counts the posts of one notification while it lives.
class NoteCounter
{
public:
    // The observer captures this, so the counter has to stay where it was built until the
    // destructor removes the token. Counting starts with construction; earlier posts are not seen.
    explicit NoteCounter(const QString &name)
    {
        m_token = platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, {}, [this](const platform::Notification &note) {
                ++count;
                objects.append(note.userInfo.value(NotificationName::objectKey));
            });
    }
    ~NoteCounter() { platform::NotificationCenter::defaultCenter().removeObserver(m_token); }
    int count = 0;
    QVariantList objects;

private:
    platform::NotificationCenter::ObserverToken m_token;
};

class DocumentListTest : public testing::Test
{
protected:
    // The days fix the default order, date descending: Rent (5), Printer (4), Phone bill (3),
    // Toner (2), Paper (1). "Rent trashed" has day 6 and would come first, so a list that forgets
    // the deleted mark shows it at once. Many tests rely on these row numbers.
    void SetUp() override
    {
        // Cleared before the library opens, since a sort left behind by an earlier run would
        // change the order in which the lists start.
        defaults().removeObject(QStringLiteral("sortByField"));
        defaults().removeObject(QStringLiteral("sortAscending"));
        library = shell.openReady(libtest::makeLibraryFolder());
        ASSERT_TRUE(library);
        moc = library->mainContext();
        SettingsSchema::vqSingleton(*moc)->setValue(QStringLiteral("sShowPayment"), true);
        acme = record("ContactSchema", "Acme");
        office = record("CategorySchema", "Office");
        rent = document("Rent", 5, {{"contact", acme}, {"star", true}});
        phone = document("Phone bill", 3, {{"category", office}});
        printer = document("Printer", 4, {{"star", true}, {"confirmed", false}});
        toner = document("Toner", 2, {});
        paper = document("Paper", 1, {});
        trashed = document("Rent trashed", 6, {{"deleted_", true}});
        vqSaveAndHandleError(*moc);

        allNode = QKTreeFactory::makeAllNode();
        starNode = makeNode("star", Predicate::fromFormat(u"star == TRUE"));
        emptyNode = makeNode("empty", Predicate::fromFormat(u"title == 'nothing at all'"));
        officeNode = makeNode("office", Predicate::fromFormat(u"category == %@", {office}),
                              QKTreeObject::Kind::category);
        nodes = {allNode, starNode, emptyNode, officeNode};
    }
    void TearDown() override
    {
        // The window and its list go before the library the list was built with.
        closeWindow();
        library.reset();
        defaults().removeObject(QStringLiteral("sortByField"));
        defaults().removeObject(QStringLiteral("sortAscending"));
    }

    // Inserts into the main context without saving; the caller saves. The returned uid is what
    // documents store as their contact or category, as with acme and office.
    QString record(const char *entity, const char *title)
    {
        const QString uid = vqUUID();
        const auto object = moc->insertNewObject(QString::fromLatin1(entity));
        object->setValue(u"uid", uid);
        object->setValue(u"title", QString::fromLatin1(title));
        return uid;
    }
    // Makes a confirmed document dated in March 2026, unsaved, and returns its uid. The day must
    // lie between 1 and 31 to give a valid date, and it sets the amount too: day 5 gives a gross
    // of 50.
    QString document(const char *title, int day, const QVariantMap &values)
    {
        const QString uid = vqUUID();
        const auto object = moc->insertNewObject(QStringLiteral("DocumentSchema"));
        object->setValue(u"uid", uid);
        object->setValue(u"title", QString::fromLatin1(title));
        object->setValue(u"date", QDateTime(QDate(2026, 3, day), QTime(9, 0)));
        object->setValue(u"confirmed", true);
        object->setValue(u"currencyCode", library->currency());
        object->setValue(u"gross", QVariant::fromValue(platform::Decimal(day * 10)));
        // Applied last, so the caller's values win over the ones above: Printer passes confirmed
        // as false and replaces the true set before.
        for (auto it = values.begin(); it != values.end(); ++it)
            object->setValue(it.key(), it.value());
        return uid;
    }

    // The library window with the source list's stand-in (a click sets the node, as the
    // destination manager does) beside the list.
    template<class List = QKDocumentListViewController>
    void openWindow(QSize size = QSize(1280, 800))
    {
        // The type parameter lets a test put a subclass into the same window; the fixture still
        // holds it through the base pointer. The source list is filled from nodes, whose order has
        // to be final by now.
        window = std::make_unique<QKFolvaraWindow>();
        auto *host = new QWidget;
        auto *row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        sourceList = new QListWidget(host);
        for (const QKTreeObjectPtr &node : nodes)
            sourceList->addItem(node->uid());
        sourceList->setFixedWidth(160);
        row->addWidget(sourceList);
        list = new List(library);
        row->addWidget(list->view());
        // The list is the context object, so the connection ends with it. The clicked row is used
        // directly as an index into nodes.
        QObject::connect(sourceList, &QListWidget::itemClicked, list,
                         [this](QListWidgetItem *item) {
                             list->setNode(nodes.at(size_t(sourceList->row(item))));
                         });
        window->setCentralWidget(host);
        window->resize(size);
        window->show();
        // A failed ASSERT leaves only this helper, so the node would stay unset and the calling
        // test would go on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        list->setNode(allNode);
    }
    // Works without an open window too: with list null only the window pointer is reset. The list
    // is torn down while its window still exists. A test may have called performDeinit already, as
    // SortSettingsAndTearDown does, so a repeated call has to be harmless.
    void closeWindow()
    {
        if (list) {
            list->performDeinit();
            list->release();
        }
        list = nullptr;
        window.reset();
    }

    // Sends a real mouse event to the viewport instead of calling setNode, so the modifiers travel
    // with the click and itemClicked fires as it would for a user. The item's rectangle is already
    // in viewport coordinates.
    void clickNode(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect rect = sourceList->visualItemRect(sourceList->item(row));
        QTest::mouseClick(sourceList->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    // Titles in the order of the rows. A document without a title yields an empty string instead
    // of being skipped, so positions still match row numbers.
    QStringList listedTitles() const
    {
        QStringList titles;
        for (const auto &document : list->arrayController()->arrangedDocuments())
            titles.append(document->title().value_or(QString()));
        return titles;
    }
    QStringList selectedTitles() const
    {
        QStringList titles;
        for (const auto &object : list->arrayController()->selectedObjects())
            titles.append(object->value(u"title").toString());
        return titles;
    }
    std::shared_ptr<DocumentSchema> documentWithUid(const QString &uid) const
    {
        return vqGetRecord<DocumentSchema>(moc.get(), uid);
    }
    // Finds an item by its exact visible text and returns null when there is none, so callers that
    // look up localized titles check the result. The menus are rebuilt when the node changes; a
    // pointer taken before that must not be used afterwards.
    QAction *menuItem(QKFilterButton *button, const QString &title) const
    {
        for (QAction *item : button->filterMenu()->actions()) {
            if (item->text() == title)
                return item;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the shell that opened the library outlives the
    // library, the context and the window.
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<platform::ManagedObjectContext> moc;
    // These are uids, not records; documentWithUid turns one into its record in the main context.
    QString acme, office, rent, phone, printer, toner, paper, trashed;
    QKTreeObjectPtr allNode, starNode, emptyNode, officeNode;
    std::vector<QKTreeObjectPtr> nodes;
    std::unique_ptr<QKFolvaraWindow> window;
    // Owned by the window through its host widget, so it is valid only between openWindow and
    // closeWindow.
    QListWidget *sourceList = nullptr;
    // Not an owning pointer in the C++ sense: closeWindow gives the list up through release() and
    // sets this to null, which also marks that there is nothing left to tear down.
    QKDocumentListViewController *list = nullptr;
};

TEST_F(DocumentListTest, PredicateJoinsNodeSearchFilterAndNotDeletedInThisOrder)
{
    openWindow();
    EXPECT_EQ(listedTitles(), (QStringList {"Rent", "Printer", "Phone bill", "Toner", "Paper"}))
        << "no defaults: by date, descending";

    // With no node predicate, search or filter, the result is the bare not-deleted predicate and
    // not an AND around a single part.
    list->setNode(makeNode("plain", std::nullopt));
    EXPECT_EQ(*list->fetchPredicate(), vqNotDeletedPredicate());

    list->setNode(starNode);
    library->setSearchString(QStringLiteral("rent"));
    QKFilterButton *features = list->filterViewController()->buttonAmount();
    menuItem(features, QStringLiteral("Confirmed"))->trigger();
    // Built with the program's own builder, so this test checks how the parts are joined and not
    // what a search for "rent" looks like.
    const Predicate search = *SearchPredicateBuilder(moc).predicate(QStringLiteral("rent"));
    // The comparison is on the whole compound predicate, so the parts have to be given in the
    // order node, search, filter, not deleted.
    const Predicate expected = Predicate::andPredicate({*starNode->predicate, search,
                                                        Predicate::fromFormat(u"confirmed == TRUE"),
                                                        vqNotDeletedPredicate()});
    EXPECT_EQ(*list->fetchPredicate(), expected)
        << list->fetchPredicate()->predicateFormat().toStdString();
    // The library state receives the filter bar's part alone, without node, search or the
    // not-deleted condition.
    ASSERT_TRUE(library->state().currentFilterPredicate);
    EXPECT_EQ(*library->state().currentFilterPredicate,
              Predicate::fromFormat(u"confirmed == TRUE"));
    // Only Rent passes every part: Printer is starred but unconfirmed, and "Rent trashed" is
    // deleted. The titles are polled, as the refetch need not be done when the trigger returns.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return listedTitles() == QStringList {"Rent"}; }));

    // A search without predicate drops only its own part.
    library->setSearchString(QStringLiteral("@nobody"));
    EXPECT_EQ(
        *list->fetchPredicate(),
        Predicate::andPredicate({*starNode->predicate, Predicate::fromFormat(u"confirmed == TRUE"),
                                 vqNotDeletedPredicate()}));
}

TEST_F(DocumentListTest, APlainClickOnAnotherNodeEndsTheSearch)
{
    openWindow();
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        bool kept;
    };
    // One plain click and three with a modifier. Only the plain one may end the search; Alt,
    // Control and Shift each keep it.
    for (const Case &c : {Case {Qt::NoModifier, false}, Case {Qt::AltModifier, true},
                          Case {Qt::ControlModifier, true}, Case {Qt::ShiftModifier, true}}) {
        // A plain click back to the first node, so each round starts from the same node and a
        // search kept by the round before is ended before a new one is set.
        clickNode(0);
        library->setSearchString(QStringLiteral("rent"));
        clickNode(1, c.modifiers);
        EXPECT_EQ(library->searchString().isEmpty(), !c.kept) << int(c.modifiers);
        EXPECT_EQ(library->state().currentTreeObject, starNode);
        // A kept search applies to the new node.
        ASSERT_TRUE(dbtest::waitOnMainThread([&] {
            // The starred node holds Rent and Printer. A search for "rent" that was kept narrows
            // this to Rent; one that ended leaves both.
            return listedTitles()
                == (c.kept ? QStringList {"Rent"} : QStringList {"Rent", "Printer"});
        })) << listedTitles().join(u',').toStdString();
    }
}

TEST_F(DocumentListTest, SettingTheSameNodeAgainClearsTheSelectionAndFetches)
{
    // Row 1 is selected so that there is something to clear. The new document has day 7 and must
    // come before Rent with day 5, though it was never saved. The results are read straight after
    // setNode, without waiting, so the fetch has to happen inside that call.
    openWindow();
    list->arrayController()->setSelectionIndexes({1});
    const QString fresh = document("Fresh", 7, {});
    moc->processPendingChanges();
    list->setNode(allNode);
    EXPECT_TRUE(list->arrayController()->selectedObjects().empty());
    EXPECT_EQ(listedTitles().first(), QStringLiteral("Fresh"));
}

TEST_F(DocumentListTest, FilterBarByClicks)
{
    openWindow();
    QKFilterViewController *bar = list->filterViewController();
    const QString arrow = QStringLiteral(" \u25BE");
    // Freshly built: every button shows its label, nothing filters, nothing is checked.
    for (QKFilterButton *button : bar->buttons()) {
        EXPECT_TRUE(button->title().endsWith(arrow)) << button->title().toStdString();
        EXPECT_FALSE(button->isChecked());
        for (QAction *item : button->filterMenu()->actions()) {
            // The check marks are brought up to date by validateMenuItem. The menus are never
            // opened here, so the test calls it by hand before it reads isChecked.
            button->validateMenuItem(item);
            // Separators and items that carry a string as their data are left out while nothing is
            // chosen. Once an item is chosen, the later loop over the same menu expects those to
            // be unchecked as well.
            if (!item->isSeparator() && item->data().typeId() != QMetaType::QString) {
                EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
            }
        }
    }
    EXPECT_FALSE(bar->predicate());

    // Counts the requests for a refetch. The count is compared right after each trigger, so the
    // filter bar has to post exactly once and before the trigger returns.
    NoteCounter changes(NotificationName::vqDidChangeSearchString);
    QAction *starred = menuItem(bar->buttonAmount(), vqLocalized(QStringLiteral("Starred")));
    ASSERT_TRUE(starred);
    starred->trigger();
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(bar->buttonAmount()->isChecked());
    EXPECT_EQ(bar->buttonAmount()->title(), starred->text() + arrow);
    // The two starred documents, Rent and Printer.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return listedTitles().size() == 2; }));

    // Every button: the AND joins Period, Features, Contact, Category, Tag.
    QAction *year = menuItem(bar->buttonPeriod(), QStringLiteral("2026"));
    QAction *contact = menuItem(bar->buttonContact(), QStringLiteral("Acme"));
    QAction *category = menuItem(bar->buttonCategory(), QStringLiteral("Office"));
    ASSERT_TRUE(year && contact && category);
    // Triggered in an order unlike the joined one, so the expected sequence can't come from the
    // order of the clicks.
    category->trigger();
    contact->trigger();
    year->trigger();
    // Each filter item carries its predicate as its data, so the expected AND is put together from
    // the menu items themselves.
    const auto predicateOf = [](QAction *item) { return item->data().value<Predicate>(); };
    EXPECT_EQ(*bar->predicate(),
              Predicate::andPredicate({predicateOf(year), predicateOf(starred),
                                       predicateOf(contact), predicateOf(category)}));
    // Exactly the chosen item is checked.
    for (QAction *item : bar->buttonAmount()->filterMenu()->actions()) {
        bar->buttonAmount()->validateMenuItem(item);
        EXPECT_EQ(item->isChecked(), item == starred) << item->text().toStdString();
    }

    // Reset: label and arrow, off, its part gone, a refetch asked for.
    const int before = changes.count;
    // The first item of each menu is the one that resets it. Resetting the contact must leave the
    // other three parts in place and in order.
    QAction *reset = bar->buttonContact()->filterMenu()->actions().first();
    reset->trigger();
    EXPECT_EQ(changes.count, before + 1);
    EXPECT_EQ(bar->buttonContact()->title(), vqLocalized(QStringLiteral("Contact")) + arrow);
    EXPECT_FALSE(bar->buttonContact()->isChecked());
    EXPECT_EQ(
        *bar->predicate(),
        Predicate::andPredicate({predicateOf(year), predicateOf(starred), predicateOf(category)}));

    // Another node rebuilds and resets every button.
    clickNode(1);
    EXPECT_FALSE(bar->predicate());
}

TEST_F(DocumentListTest, TheNodesOwnButtonIsHiddenAndTheRowClosesUp)
{
    openWindow();
    QKFilterViewController *bar = list->filterViewController();
    // Collects the left edges of the buttons that are direct children of the bar. isVisibleTo asks
    // whether a button would show if the bar did, so the answer does not depend on the window
    // being on screen.
    const auto positions = [&] {
        QList<int> xs;
        for (QWidget *child : bar->filterView()->findChildren<QKFilterButton *>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(bar->filterView()))
                xs.append(child->x());
        }
        return xs;
    };
    // The order on screen from left to right. It differs from the order in which the predicates
    // are joined, where the features come second and the category fourth.
    const QList<QKFilterButton *> row {bar->buttonPeriod(), bar->buttonCategory(),
                                       bar->buttonContact(), bar->buttonTag(), bar->buttonAmount()};
    clickNode(3); // the category node
    EXPECT_FALSE(bar->buttonCategory()->isVisibleTo(bar->filterView()));
    // Walks the row and computes where each button has to begin: 0 for the first, then the right
    // end of the previous visible one plus a gap of 6. With the category hidden, the contact
    // button takes its place directly after the period.
    int x = 0;
    for (QKFilterButton *button : row) {
        if (button == bar->buttonCategory())
            continue;
        EXPECT_EQ(button->x(), x);
        x = button->x() + button->width() + 6;
    }
    EXPECT_EQ(positions().size(), 4);
    // Back on the first node the category button returns to its old place, second in the row.
    clickNode(0);
    EXPECT_TRUE(bar->buttonCategory()->isVisibleTo(bar->filterView()));
    EXPECT_EQ(bar->buttonCategory()->x(), bar->buttonPeriod()->width() + 6);
}

TEST_F(DocumentListTest, TheFilterBarWrapsSoEveryTitleStaysWholeAtEveryPaneWidth)
{
    openWindow();
    QKFilterViewController *bar = list->filterViewController();
    QKFilterView *row = bar->filterView();
    auto *split = list->view()->findChild<QSplitter *>(QStringLiteral("listSplit"));
    ASSERT_TRUE(split);
    // The full width of both panes, used as the second size in every setSizes call below, so that
    // the list pane gets the small share and the other pane the rest.
    const int total = split->sizes().value(0) + split->sizes().value(1);
    // The bar sits on one row when the list first shows.
    EXPECT_EQ(row->height(), QKFilterView::rowHeight);

    struct Case
    {
        int paneWidth; // 0: the pane's least width
        int rows;
    };
    // The two cases around singleRowWidth pin the limit: at exactly that width the buttons fit on
    // one row, and one pixel less wraps them onto two.
    for (const Case c : {Case {0, 2}, Case {300, 2}, Case {row->singleRowWidth() - 1, 2},
                         Case {row->singleRowWidth(), 1}, Case {700, 1}}) {
        split->setSizes({c.paneWidth, total});
        // Lets the pending resize and layout events run, since the geometry read below is right
        // only after them.
        QCoreApplication::processEvents();
        // Names the width the pane really got, which differs from the one asked for when 0 stands
        // for the least width.
        const std::string at = "pane " + std::to_string(split->sizes().value(0));
        EXPECT_EQ(row->height(), c.rows * QKFilterView::rowHeight) << at;
        QList<QRect> taken;
        for (QKFilterButton *button : bar->buttons()) {
            // Whole titles, inside the bar, none over another.
            EXPECT_GE(button->width(), button->sizeHint().width())
                << at << ' ' << button->text().toStdString();
            // U+2026 is the ellipsis, so a title without it was not shortened.
            EXPECT_FALSE(button->text().contains(QChar(0x2026))) << at;
            EXPECT_TRUE(row->rect().contains(button->geometry()))
                << at << ' ' << button->text().toStdString();
            // Each button is compared with those placed before it, which covers every pair once.
            for (const QRect &other : std::as_const(taken))
                EXPECT_FALSE(other.intersects(button->geometry())) << at;
            taken.append(button->geometry());
        }
    }

    // Only a title wider than the whole bar is cut, and then its tool tip has it whole.
    split->setSizes({0, total});
    QCoreApplication::processEvents();
    const QString chosen = QStringLiteral("Office supplies, printer paper and toner cartridges");
    // A new title alone is not relied on to move anything; updateLayout places the buttons again
    // before the checks. The title button then fills the whole bar, while an uncut one such as the
    // period has no tool tip.
    bar->buttonCategory()->setTitle(chosen);
    row->updateLayout();
    EXPECT_EQ(bar->buttonCategory()->width(), row->width());
    EXPECT_TRUE(bar->buttonCategory()->text().contains(QChar(0x2026)));
    EXPECT_EQ(bar->buttonCategory()->toolTip(), chosen);
    EXPECT_TRUE(bar->buttonPeriod()->toolTip().isEmpty());
}

TEST_F(DocumentListTest, SelectFilterRequestPicksTheItemWithThatPredicate)
{
    openWindow();
    QKFilterViewController *bar = list->filterViewController();
    {
        // The block ends this counter before the second half, which starts its own from zero.
        NoteCounter changes(NotificationName::vqDidChangeSearchString);
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShouldSelectFilter, nullptr,
            {{NotificationName::objectKey,
              QVariant::fromValue(
                  Predicate::fromFormat(u"(paymentDate == nil AND doctype == nil)"))}});
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return changes.count > 0; }));
        // The wait above ends with the first post. These extra milliseconds give a second,
        // unwanted one the time to arrive before the count is checked.
        QTest::qWait(20);
        EXPECT_EQ(changes.count, 1);
        EXPECT_EQ(bar->buttonAmount()->title(),
                  vqLocalized(QStringLiteral("Not Paid/filter")) + QStringLiteral(" \u25BE"));
    }
    NoteCounter changes(NotificationName::vqDidChangeSearchString);
    // No menu item has this predicate, so the request must change nothing. The absence of a post
    // can't be polled for, hence the fixed wait.
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectFilter, nullptr,
        {{NotificationName::objectKey,
          QVariant::fromValue(Predicate::fromFormat(u"star == FALSE"))}});
    QTest::qWait(50);
    EXPECT_EQ(changes.count, 0);
}

TEST_F(DocumentListTest, PeriodMenuOnTheFifteenthOfJanuary)
{
    QKFilterViewController bar(library);
    // Set before the node, because the menus are built when the node is set. In mid-January the
    // months and quarters before the current one fall into the previous year.
    bar.setReferenceDate(QDateTime(QDate(2027, 1, 15), QTime(10, 0)));
    bar.setNode(allNode);
    QStringList titles;
    for (QAction *item : bar.buttonPeriod()->filterMenu()->actions()) {
        if (!item->isSeparator())
            titles.append(item->text());
    }
    const QStringList months = vqPeriodNames().value(1);
    const QStringList quarters = vqPeriodNames().value(3);
    // 17 items without separators. The first six come before the months, so the months start at
    // index 6, the quarters at 10 and the years at 14.
    ASSERT_EQ(titles.size(), 1 + 5 + 4 + 4 + 3);
    // Indexes into the month names count from 0: January is 0, and the step back from it wraps to
    // 11, December, with the year lowered from 2027 to 2026. The quarters below wrap in the same
    // way from 0 to 3.
    EXPECT_EQ(titles.mid(6, 4),
              (QStringList {months.at(0) + " 2027", months.at(11) + " 2026",
                            months.at(10) + " 2026", months.at(9) + " 2026"}));
    EXPECT_EQ(titles.mid(10, 4),
              (QStringList {quarters.at(0) + " 2027", quarters.at(3) + " 2026",
                            quarters.at(2) + " 2026", quarters.at(1) + " 2026"}));
    EXPECT_EQ(titles.mid(14), (QStringList {"2027", "2026", "2025"}));
    bar.setNode(nullptr);
}

TEST_F(DocumentListTest, AnImportSelectsItsFirstDocumentAndAWatchedFolderNothing)
{
    openWindow();
    // All three scans share this one session, which is what makes them a single import.
    const auto batch = std::make_shared<QKImportSession>();
    QStringList uids;
    for (const char *title : {"Scan 1", "Scan 2", "Scan 3"}) {
        uids.append(document(title, 8, {{"importGroupDate", batch->date()}}));
        vqSaveAndHandleError(*moc);
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqDidImportItem, nullptr,
            {{QStringLiteral("docUID"), uids.last()},
             {QStringLiteral("session"), QVariant::fromValue(batch)}});
        // Only the first round really waits here. In the second and third the selection is already
        // there, so the short wait below gives a wrong switch to Scan 2 or Scan 3 the time to
        // show.
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !selectedTitles().isEmpty(); }));
        QTest::qWait(10);
        EXPECT_EQ(selectedTitles(), QStringList {"Scan 1"});
    }

    // Cleared so that a selection found at the end could only come from the watched folder's
    // import.
    list->arrayController()->setSelectionIndexes({});
    const auto watched = std::make_shared<QKImportSession>();
    // A source ID makes the session count as a watched folder's. The object ID of any stored
    // record will do, so the first document fetched is used.
    watched->setSourceID(
        moc->fetch(platform::FetchRequest(QStringLiteral("DocumentSchema"))).front()->objectID());
    const QString fromFolder = document("Watched", 9, {{"importGroupDate", watched->date()}});
    vqSaveAndHandleError(*moc);
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqDidImportItem, nullptr,
        {{QStringLiteral("docUID"), fromFolder},
         {QStringLiteral("session"), QVariant::fromValue(watched)}});
    QTest::qWait(50);
    EXPECT_TRUE(selectedTitles().isEmpty());
}

TEST_F(DocumentListTest, SelectingByUidSwitchesToAllOnceThenGivesUp)
{
    openWindow();
    // The source list's part: "all" selects the node of all documents.
    NoteCounter treeRequests(NotificationName::vqShouldSelectTreeNode);
    QString keptSearch;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqShouldSelectTreeNode, nullptr, {},
        [&](const platform::Notification &note) {
            if (note.userInfo.value(NotificationName::objectKey).toString() != u"all")
                return;
            list->setNode(allNode);
            if (!keptSearch.isEmpty()) { // as a click with Alt held keeps it
                // setNode may end the search, so it is put back afterwards, and the filter
                // predicate is then set again so that the list shows the narrowed result.
                library->setSearchString(keptSearch);
                list->arrayController()->safeSetFilterPredicate(list->fetchPredicate());
            }
        });
    // Toner has no star, so the request can't be met at this node. The list asks for "all" once,
    // the observer switches the node, and Toner is then selected.
    clickNode(1); // starred: Toner is not listed
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectDocumentByUID, nullptr,
        {{NotificationName::objectKey, toner}});
    ASSERT_TRUE(
        dbtest::waitOnMainThread([&] { return selectedTitles() == QStringList {"Toner"}; }));
    EXPECT_EQ(treeRequests.count, 1);

    // A search kept with a modifier hides it even under all: one retry, then a warning.
    keptSearch = QStringLiteral("printer");
    // Node and search together leave only Printer. Paper is missing here and, because the observer
    // restores the search, also after the switch to all documents.
    list->setNode(starNode);
    library->setSearchString(keptSearch);
    list->arrayController()->safeSetFilterPredicate(list->fetchPredicate());
    ASSERT_EQ(listedTitles(), QStringList {"Printer"});
    LogCapture log;
    // Drops the one request counted in the first half, so the next check sees only the retry.
    treeRequests.count = 0;
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectDocumentByUID, nullptr,
        {{NotificationName::objectKey, paper}});
    // A fixed wait, because the test has to show that nothing more follows: one request and one
    // warning, not a loop between the list and the source list.
    QTest::qWait(100);
    EXPECT_EQ(treeRequests.count, 1);
    EXPECT_EQ(log.messages(VqLogLevel_warning).filter(QStringLiteral("given up")).size(), 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// Selecting a listed document (an import asks once for each document it adds) must not read
// the whole list again: with a large library that read froze the window for every document.
TEST_F(DocumentListTest, SelectingAListedDocumentByUidLoadsNothingAgain)
{
    openWindow();
    ASSERT_TRUE(listedTitles().contains(u"Paper"));
    // A full new fetch shows itself as a model reset, so counting those tells whether the list was
    // read again.
    int resets = 0;
    QObject::connect(list->arrayController(), &QAbstractItemModel::modelReset,
                     [&resets] { ++resets; });
    // Both documents are listed, so neither request needs another node. They are posted one after
    // the other and the last one decides, which leaves Toner selected.
    for (const QString &uid : {paper, toner}) {
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShouldSelectDocumentByUID, nullptr,
            {{NotificationName::objectKey, uid}});
    }
    ASSERT_TRUE(
        dbtest::waitOnMainThread([&] { return selectedTitles() == QStringList {"Toner"}; }));
    EXPECT_EQ(resets, 0);
}

TEST_F(DocumentListTest, CopyWithNothingSelectedEmptiesTheClipboard)
{
    openWindow();
    // Something has to be on the clipboard first, or an untouched clipboard would pass for one
    // that was emptied.
    QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
    list->arrayController()->setSelectionIndexes({});
    list->copyDocuments();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // No data at all counts as empty too. The message is built only on failure, and then data is
    // not null.
    EXPECT_TRUE(!data || data->formats().isEmpty()) << data->formats().join(u',').toStdString();
}

TEST_F(DocumentListTest, ADoubleClickOpensTheDocumentsFile)
{
    QFile file(QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/annotated.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // The document is created in a private context and not the main one, the way background work
    // does it. Only its uid is carried out of the block; the test reads the record again through
    // the main context.
    const auto worker = vqCreatePrivateContext(moc);
    std::optional<QString> uid;
    worker->performAndWait([&] {
        const auto document = DocumentSchema::vqNewDocument(*worker);
        document->setTitle(QStringLiteral("Scanned"));
        document->setDate(QDateTime(QDate(2026, 3, 30), QTime(9, 0)));
        document->vqSetAssetData(pdf, QStringLiteral("scan"), QStringLiteral("application/pdf"));
        uid = document->uid();
    });
    // Two steps are needed: this one hands the changes to the main context, and the save below
    // writes them on.
    worker->vqSaveToParent();
    vqSaveAndHandleError(*moc);
    openWindow();
    // Day 30 is later than any fixture document, so the new one is at row 0, the row that is
    // double-clicked below.
    ASSERT_EQ(listedTitles().first(), QStringLiteral("Scanned"));

    // Checked on its own first, so a copy that can't be made is not mistaken for a double click
    // that does nothing.
    ASSERT_TRUE(vqAssetCopyToTmpFolder(*library, *documentWithUid(*uid)));
    UrlRecorder opened(QStringLiteral("file"));
    // The signal is emitted directly, which tests the list's answer to it without depending on
    // double-click timing.
    Q_EMIT list->tableView()->doubleClicked(list->arrayController()->index(0));
    ASSERT_EQ(opened.opened.size(), 1);
    EXPECT_TRUE(opened.opened.first().toLocalFile().endsWith(u".pdf"));
    EXPECT_TRUE(QFile::exists(opened.opened.first().toLocalFile()));
    // Below the last row nothing opens.
    list->setClickedRow(-1);
    list->openClickedDocument();
    EXPECT_EQ(opened.opened.size(), 1);
}

TEST_F(DocumentListTest, ArrowsInAnEditedFieldMoveTheSelection)
{
    openWindow();
    QKTableView *table = list->tableView();
    list->arrayController()->setSelectionIndexes({1});
    table->setCurrentIndex(list->arrayController()->index(1));
    table->edit(list->arrayController()->index(1));
    auto *editor = table->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    // Puts the cursor inside the text, so the arrow key arrives in the middle of an edit.
    editor->setCursorPosition(2);
    // Sent to the editor and not to the table: the editor has to pass the key on for the selection
    // to move from row 1 to row 2.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(list->arrayController()->selectionIndexes(), QList<int> {2});
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(list->arrayController()->selectionIndexes(), QList<int> {1});
    // A command the list does not take is answered with false.
    EXPECT_FALSE(list->doCommandBySelector(QStringLiteral("insertNewline:")));
}

TEST_F(DocumentListTest, KeysOnTheTable)
{
    // A low window, so that 35 rows don't fit at once and the page keys have somewhere to go.
    openWindow(QSize(1280, 400));
    // The days run from 10 to 24, each used twice. With the five visible fixture documents that
    // makes 35; the trashed one is not counted.
    for (int n = 0; n < 30; ++n)
        document("Filler", 10 + (n % 15), {});
    vqSaveAndHandleError(*moc);
    list->setNode(allNode);
    const int count = int(list->arrayController()->arrangedObjects().size());
    ASSERT_EQ(count, 35);
    QKTableView *table = list->tableView();
    table->setFocus();
    list->arrayController()->setSelectionIndexes({0});
    table->setCurrentIndex(list->arrayController()->index(0));
    const auto rows = [&] { return list->arrayController()->selectionIndexes(); };

    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(rows(), QList<int> {1});
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(rows(), (QList<int> {1, 2}));
    // From rows 1 and 2, a page down has to leave a single selected row beyond row 3, and a page
    // up has to come back above it. Exact rows are not checked, as they depend on how many fit
    // into the window.
    QTest::keyClick(table, Qt::Key_PageDown);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_GT(rows().first(), 3);
    QTest::keyClick(table, Qt::Key_PageUp);
    EXPECT_LT(rows().first(), 3);
    QTest::keyClick(table, Qt::Key_End);
    EXPECT_EQ(rows(), QList<int> {count - 1});
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(rows(), QList<int> {0});
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(rows().size(), count);
    EXPECT_TRUE(list->arrayController()->isFullySelected());

    // Brings the selection back from all rows to one. The clipboard is then cleared, so whatever
    // it holds afterwards came from the copy key.
    QTest::keyClick(table, Qt::Key_Home);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->formats().isEmpty());
}

// The list's commands answer their usual keys on the table, on the selection only.
TEST_F(DocumentListTest, DeleteAndDuplicateKeysActOnTheSelection)
{
    openWindow(QSize(1280, 400));
    list->setNode(allNode);
    QKTableView *table = list->tableView();
    table->setFocus();
    const auto titles = [&] { return listedTitles(); };
    const int before = int(titles().size());
    // The loop takes away two documents and one has to be left to duplicate. With the fixture that
    // goes from 5 to 3 and then to 4.
    ASSERT_GE(before, 3);
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        SCOPED_TRACE(int(key));
        const int count = int(titles().size());
        list->arrayController()->setSelectionIndexes({0});
        // The record is held here because it leaves the list with the key press and could not be
        // looked up by row afterwards.
        const auto chosen = list->arrayController()->arrangedDocuments().at(0);
        const QString kept = titles().at(1);
        QTest::keyClick(table, key);
        // The mark is set before the key press returns, while the list drops the row later, so the
        // mark is checked at once and the row count is waited for.
        EXPECT_TRUE(chosen->vqIsArchived());
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(titles().size()) == count - 1; }, 5000));
        EXPECT_TRUE(titles().contains(kept));
    }
    list->arrayController()->setSelectionIndexes({0});
    const QString copied = titles().at(0);
    const int count = int(titles().size());
    QTest::keyClick(table, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(titles().size()) == count + 1; }, 5000));
    EXPECT_EQ(titles().count(copied), 2);

    // Shown beside the context menu's items.
    QKDocumentListActions *actions = list->listActions();
    ASSERT_TRUE(actions);
    // Stays empty when the menu has no item with that command, and the comparison below then
    // fails.
    QKeySequence shown;
    for (QAction *item : actions->contextMenu()->actions()) {
        if (auto *routed = qobject_cast<platform::RoutedAction *>(item);
            routed && routed->command() == u"doTrash:")
            shown = routed->shortcut();
    }
    EXPECT_EQ(shown, QKeySequence(Qt::Key_Delete));
}

TEST_F(DocumentListTest, DestinationFollowsTheSelection)
{
    openWindow();
    DocumentListDestinationManager *manager = list->manager();
    ASSERT_TRUE(manager);
    VqView *destination = list->destinationView();
    QKDocumentArrayController *content = list->arrayController();
    const auto shown = [&] { return destination->viewController(); };
    // The destination is allowed to change on a later turn of the event loop, so each step waits
    // briefly before it looks.
    const auto settle = [] { QTest::qWait(20); };

    // The rule checked step by step: one selected document shows the detail, none or several show
    // the dashboard, and an empty list shows the placeholder.
    EXPECT_EQ(shown(), manager->dashboardViewController()) << "five listed, none selected";
    content->setSelectionIndexes({0});
    settle();
    EXPECT_EQ(shown(), manager->detailViewController());
    QKPDFDetailViewController *detail = manager->detailViewController();
    ASSERT_TRUE(detail->representedDocument());
    EXPECT_EQ(detail->representedDocument()->title(), QStringLiteral("Rent"));
    content->setSelectionIndexes({1});
    settle();
    EXPECT_EQ(manager->detailViewController(), detail) << "the same detail, another document";
    EXPECT_EQ(detail->representedDocument()->title(), QStringLiteral("Printer"));
    content->setSelectionIndexes({1, 2});
    settle();
    EXPECT_EQ(shown(), manager->dashboardViewController());
    EXPECT_FALSE(detail->representedDocument()) << "the detail left loses its document";
    // Asking for the dashboard also clears the selection, here of two rows, so that list and
    // destination agree.
    list->doShowDashboard();
    settle();
    EXPECT_TRUE(content->selectedObjects().empty());
    EXPECT_EQ(shown(), manager->dashboardViewController());
    clickNode(2); // nothing listed
    settle();
    EXPECT_EQ(shown(), manager->placeholderViewController());
}

// An empty list says why: a filter that leaves the library's documents out is named, and
// only a library without documents is offered the import; no hint names a menu.
TEST_F(DocumentListTest, AnEmptyListNamesItsFilterOrOffersTheImport)
{
    openWindow();
    DocumentListDestinationManager *manager = list->manager();
    ASSERT_TRUE(manager);
    QKPlaceholderViewController *placeholder = manager->placeholderViewController();
    const auto settle = [] { QTest::qWait(20); };
    // This node matches nothing although the library has documents, so the text names the node in
    // curly quotes and no import is offered.
    clickNode(2);
    settle();
    ASSERT_EQ(list->destinationView()->viewController(), placeholder);
    EXPECT_TRUE(placeholder->textField()->text().contains(QStringLiteral("\u201Cempty\u201D")))
        << placeholder->textField()->text().toStdString();
    EXPECT_FALSE(placeholder->helpButton()->isVisible());

    // Together with the one already trashed, this leaves no document that isn't deleted. The click
    // on the first node then makes the list fetch again and find the library empty.
    for (const QString &uid : {rent, phone, printer, toner, paper})
        documentWithUid(uid)->setValue(u"deleted_", true);
    vqSaveAndHandleError(*moc);
    clickNode(0);
    settle();
    ASSERT_EQ(list->destinationView()->viewController(), placeholder);
    EXPECT_EQ(placeholder->textField()->text(),
              vqLocalized(QStringLiteral("placeholder.headline")));
    EXPECT_TRUE(placeholder->helpButton()->isVisible());
    for (const QLabel *label : {placeholder->textField(), placeholder->sublineTextField()})
        EXPECT_FALSE(label->text().contains(QStringLiteral("menu"), Qt::CaseInsensitive))
            << label->text().toStdString();
}

TEST_F(DocumentListTest, AManagerWithoutLibraryLogsAndMakesNothing)
{
    // Has to exist before the manager, whose constructor already logs the first of the three
    // warnings.
    LogCapture log;
    // With every argument null, construction, setup and showing each log one warning and return,
    // in this order, and no detail controller is made.
    DocumentListDestinationManager manager(nullptr, nullptr, nullptr);
    manager.setupManager();
    manager.showSelectedViewController();
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              (QStringList {"#lm DocumentListDestinationManager.init: Library is nil",
                            "#lm DocumentListDestinationManager.setup: Library is nil",
                            "#lm arrayController?.activeRecords.count is nil"}));
    EXPECT_FALSE(manager.detailViewController());
}

TEST_F(DocumentListTest, SortSettingsAndTearDown)
{
    openWindow();
    EXPECT_EQ(list->sortByField(), QStringLiteral("date"));
    EXPECT_FALSE(list->sortAscending());
    list->setSortByField(QStringLiteral("vqContact.title"));
    EXPECT_EQ(defaults().string(QStringLiteral("sortByField")), QStringLiteral("vqContact.title"));
    EXPECT_EQ(list->sortDescriptors().first().comparison(),
              platform::SortDescriptor::Comparison::localized);
    EXPECT_EQ(listedTitles().first(), QStringLiteral("Rent")) << "descending: Acme after none";
    list->setSortAscending(true);
    EXPECT_EQ(listedTitles().last(), QStringLiteral("Rent"));
    // The stored value is removed behind the list's back. If setting the same field wrote again it
    // would reappear, so its absence shows that an unchanged value is ignored.
    defaults().removeObject(QStringLiteral("sortByField"));
    list->setSortByField(QStringLiteral("vqContact.title"));
    EXPECT_FALSE(defaults().string(QStringLiteral("sortByField")))
        << "the same value writes nothing";

    // Visible: a target of its window; after the tear-down neither target nor observer.
    auto *targets = platform::SupplementalTargets::of(window.get());
    EXPECT_TRUE(targets->allObjects().contains(list));
    LogCapture log;
    // Called twice on purpose: a single debug message shows that the second call does nothing.
    // TearDown calls it once more through closeWindow.
    list->performDeinit();
    list->performDeinit();
    EXPECT_EQ(list->viewState(), VqViewState::invalidated);
    EXPECT_FALSE(targets->allObjects().contains(list));
    EXPECT_EQ(log.messages(VqLogLevel_debug)
                  .filter(QStringLiteral("#deinit QKDocumentListViewController"))
                  .size(),
              1);
    EXPECT_FALSE(list->arrayController());
    // A fresh capture, so the warning list holds only what the late setNode logs.
    LogCapture after;
    list->setNode(starNode);
    EXPECT_EQ(after.messages(VqLogLevel_warning),
              QStringList {"representedObject.didSet called after invalidate"});
}

TEST_F(DocumentListTest, TheTableVariantKeepsItsOwnSort)
{
    // Stored before the list is built, so a variant that read the shared setting would start with
    // the title. It has to start by date, ascending, instead.
    defaults().set(QStringLiteral("sortByField"), QStringLiteral("title"));
    openWindow<QKDocumentTableViewController>();
    EXPECT_EQ(list->sortByField(), QStringLiteral("date"));
    EXPECT_TRUE(list->sortAscending());
}

TEST_F(DocumentListTest, ACellUpdateForTwoUidsRepaintsTwoRows)
{
    openWindow();
    QSignalSpy changed(list->arrayController(), &QAbstractItemModel::dataChanged);
    // Posted from another thread, while the table may only be touched on the main one. Joining
    // before the event loop runs also shows that the post returns without needing the main thread.
    std::thread poster([&] {
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShouldUpdateTableCell, nullptr,
            {{NotificationName::objectKey, QStringList {rent, paper}}});
    });
    poster.join();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return changed.size() >= 2; }));
    // Time for a surplus third signal to arrive, so the exact count below means one signal for
    // each uid.
    QTest::qWait(10);
    ASSERT_EQ(changed.size(), 2);
    // The first argument of dataChanged is the top left index. The rows are sorted because the
    // order of the two signals does not matter.
    QList<int> rows {changed.at(0).at(0).toModelIndex().row(),
                     changed.at(1).at(0).toModelIndex().row()};
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int> {0, 4})) << "Rent is first, Paper last";
    changed.clear();
    // Without uids the request covers the whole table, so the bottom right index, the second
    // argument, has to reach row 4, the last of five.
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqShouldUpdateTableCell);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), 4) << "every row";
}

// What a row draws must read on what is beneath it: the green of an income amount on a light
// or dark row, and the unconfirmed dot on the selection's blue.
TEST_F(DocumentListTest, AmountsAndMarksReadOnTheirRowInEitherPalette)
{
    // The credit mark turns Phone bill's amount into income, and Paper becomes the unconfirmed
    // document whose dot is looked at.
    documentWithUid(phone)->setValue(u"credit", true);
    documentWithUid(paper)->setValue(u"confirmed", false);
    vqSaveAndHandleError(*moc);
    QPalette dark(QColor(0x3a, 0x3a, 0x3c), QColor(0x2b, 0x2b, 0x2d));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    struct Case
    {
        const char *what;
        QPalette palette;
        QString uid;
        bool selected;
        // The part of the row to look at: the amount at the right or the marks at the left.
        bool amount;
        // The least contrast ratio asked for: 4.5 for the amount's text, 3.0 for the dot.
        double minimum;
    };
    const Case cases[] = {
        {"income amount on a light row", light, phone, false, true, 4.5},
        {"income amount on a dark row", dark, phone, false, true, 4.5},
        {"unconfirmed dot on a light selection", light, paper, true, false, 3.0},
        {"unconfirmed dot on a dark selection", dark, paper, true, false, 3.0},
    };
    openWindow();
    QKTableView *table = list->tableView();
    for (const Case &c : cases) {
        table->setPalette(c.palette);
        const auto documents = list->arrayController()->arrangedDocuments();
        const auto found = std::find_if(documents.begin(), documents.end(), [&](const auto &d) {
            return d->uid().value_or(QString()) == c.uid;
        });
        ASSERT_NE(found, documents.end()) << c.what;
        const int row = int(found - documents.begin());
        c.selected ? table->selectRow(row) : table->clearSelection();
        // The row's rectangle is in viewport coordinates, and the viewport is what gets grabbed,
        // so it can be used directly to pick pixels from the image.
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        const QImage image = table->viewport()->grab().toImage();
        // For the amount, a strip 112 wide and 20 high that starts 120 left of the row's right
        // edge; for the marks, the first 26 pixels over the full height of the row.
        const QRect part = c.amount ? QRect(rect.right() - 120, rect.top() + 4, 112, 20)
                                    : QRect(rect.left(), rect.top(), 26, rect.height());
        const QColor beneath = c.palette.color(c.selected ? QPalette::Highlight : QPalette::Base);
        // 1 is the ratio of a colour with itself, the lowest there is. The best pixel counts,
        // because smoothed edges blend into the row and only the core of a stroke has the full
        // colour. An amount or dot that isn't drawn leaves the value too low.
        double best = 1;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                best = std::max(best, folvaraContrastRatio(image.pixelColor(x, y), beneath));
        EXPECT_GE(best, c.minimum) << c.what;
    }
}

// In a narrow list a short title stays whole beside its amount: the amount takes the room its
// text needs, not a fixed column, and stays whole too.
TEST_F(DocumentListTest, AShortTitleStaysWholeBesideItsAmountInANarrowList)
{
    documentWithUid(rent)->setValue(u"title", QStringLiteral("Office rent 230"));
    documentWithUid(rent)->setValue(u"gross", QVariant::fromValue(platform::Decimal(535)));
    vqSaveAndHandleError(*moc);
    openWindow();
    QKTableView *table = list->tableView();
    // The delegate can report the texts it would paint, with font and room, so the layout is
    // checked without reading pixels. The cast gives null if the table uses another kind of
    // delegate.
    const auto *rows = dynamic_cast<const PaintedTextDelegate *>(table->itemDelegate());
    ASSERT_TRUE(rows);
    const int row = list->arrayController()->rowOfObject(*documentWithUid(rent));
    ASSERT_GE(row, 0);
    // The row is laid out in a rectangle 250 wide made up here, so the narrow case does not depend
    // on the window's real size. The font is set after initFrom, which would otherwise replace it
    // with the viewport's.
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.font = table->font();
    option.rect = QRect(0, 0, 250, QKDocumentRowDelegate::rowHeight);
    QStringList shown;
    for (const PaintedText &text : rows->paintedTexts(option, table->model()->index(row, 0))) {
        // A text counts as whole when its full width fits the room given to it. Title and amount
        // both have to pass, so neither may win its room at the other's cost.
        if (QFontMetrics(text.font).horizontalAdvance(text.text) <= text.room.width())
            shown.append(text.text);
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("Office rent 230")))
        << shown.join(u',').toStdString();
    EXPECT_TRUE(
        shown.contains(documentWithUid(rent)->grossWithCurrencyString().value_or(QString())))
        << shown.join(u',').toStdString();
}

} // namespace
