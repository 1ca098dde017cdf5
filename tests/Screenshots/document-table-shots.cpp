// The document table of a generated library in the table variant of the list, at the usual
// and a large size, and the list's context menu open on a row.
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Library/library-test-support.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/uid.h"
#include "Lists/Views/qk-document-list-actions.h"
#include "Lists/Views/qk-document-table-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Foundation/user-defaults.h"
#include "Tree/qk-tree-factory.h"
#include "screenshot-registry.h"
#include "support/fixture-library.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QTimer>

namespace {

// Shows the document table over a library of its own, which the constructor fills. The node and
// selection wait for the first show, and the menu for the event loop after it, because its
// position depends on where the rows lie.
class DocumentTableShot : public QWidget
{
public:
    explicit DocumentTableShot(bool withMenu) : m_withMenu(withMenu)
    {
        // A first start: the layout's own columns and sort.
        platform::UserDefaults::standard().removeObject(
            QStringLiteral("QKDocumentTableView.columnConfig"));
        platform::UserDefaults::standard().removeObject(
            QStringLiteral("QKDocumentTableView.sortConfig"));
        m_library = m_shell.openReady(libtest::makeLibraryFolder());
        // A library kept in euros, as the generated documents are.
        m_library->workspace()->setDefaultCurrency(QStringLiteral("EUR"));
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 120;
        recipe.firstYear = 2025;
        recipe.years = 2;
        fixturelib::generateFixtureLibrary(*m_library->mainContext(), recipe);
        // Added and saved before the table controller exists, so these two documents are there
        // from its first fetch.
        addForeignDocuments(*m_library->mainContext());
        // Created after the stored column and sort settings are removed, so it cannot pick up what
        // an earlier run left behind.
        m_list = new QKDocumentTableViewController(m_library, this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_list->view());
        m_node = QKTreeFactory::makeAllNode();
        setWindowTitle(QStringLiteral("Documents"));
    }
    ~DocumentTableShot() override
    {
        // The controller is shut down and released while the library and shell members are still
        // alive.
        m_list->performDeinit();
        m_list->release();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Later show events must not reset the selection or open a second menu.
        if (m_shown)
            return;
        m_shown = true;
        m_list->setNode(m_node);
        // The document in francs, converted into the library's euros.
        m_list->arrayController()->setSelectionIndexes({1});
        if (!m_withMenu)
            return;
        // The menu drawn inside the window, where a picture of the window holds it.
        QTimer::singleShot(0, this, [this] {
            // Runs when control is back in the event loop, after the show event has been handled.
            // With this window as the context object, the call is dropped if the window is deleted
            // first.
            QKTableView *table = m_list->tableView();
            // The middle of the sixth row's second column, in the coordinates of the viewport and
            // not of the table, which also has a header.
            const QPoint at = table->visualRect(table->model()->index(5, 1)).center();
            // The event is made by hand and handed straight to the menu code; it carries the same
            // point both in the viewport and on the screen.
            QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                                    table->viewport()->mapToGlobal(at));
            QMenu *menu = m_list->listActions()->menuForView(table, &click);
            // Called by hand, since the menu never goes through popup or exec here.
            m_list->listActions()->updateMenuVisibility(menu);
            // As a plain child the menu is positioned relative to this window, so the parent has
            // to change before the move, and the point is mapped to the window instead of the
            // screen.
            menu->setParent(this, Qt::Widget);
            // No layout manages the menu, so it would not get a fitting size by itself.
            menu->resize(menu->sizeHint());
            menu->move(table->viewport()->mapTo(this, at));
            menu->show();
            // Puts the menu above the list view, which fills the same window.
            menu->raise();
        });
    }

private:
    // Documents in other currencies at the top of the list: one converted into euros, one not.
    static void addForeignDocuments(platform::ManagedObjectContext &moc)
    {
        // Amounts are given as text because a value such as 15.10 has no exact binary form and
        // would come through a double slightly off.
        const auto number = [](const char *text) {
            return platform::Decimal::fromLeadingNumber(QString::fromLatin1(text));
        };
        const QDateTime first = QDateTime(QDate(2025, 1, 2), QTime(12, 0));
        auto hotel = vqInsertRecord<DocumentSchema>(moc, vqUUID(),
                                                    QStringLiteral("Hotel Zurich, two nights"));
        hotel->setDate(first);
        hotel->setCurrencyCode(QStringLiteral("CHF"));
        hotel->setGross(number("412.50"));
        hotel->vqSetTaxDetailWithPercent(3.8, number("15.10"));
        hotel->vqSetTaxDetailWithPercent(8.1, number("2.05"));
        // Called once both rates are in; their amounts, 15.10 and 2.05, make 17.15 together.
        hotel->vqTaxUpdateSum();
        hotel->setExchangeRate(number("1.0642"));
        // Has to agree with the gross and the rate: 412.50 × 1.0642 = 438.9825, rounded to 438.98.
        hotel->setAmount(number("438.98"));
        auto software
            = vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("Software licence"));
        software->setDate(first.addDays(1));
        // No exchange rate or amount is set for this one, which makes it the document that stays
        // unconverted.
        software->setCurrencyCode(QStringLiteral("USD"));
        software->setGross(number("99.00"));
        vqSaveAndHandleError(moc);
    }

    // Comes before the library pointer, so it is destroyed after it.
    libtest::Shell m_shell;
    std::shared_ptr<QKFolvaraLibrary> m_library;
    QKDocumentTableViewController *m_list = nullptr;
    QKTreeObjectPtr m_node;
    bool m_withMenu = false;
    bool m_shown = false;
};

const screenshots::Registration documentTable {{
    QStringLiteral("lists-document-table"),
    [] { return std::make_unique<DocumentTableShot>(false); },
    {QSize(1280, 800), QSize(2560, 1440)},
    600,
}};

const screenshots::Registration documentTableMenu {{
    QStringLiteral("lists-document-table-context-menu"),
    [] { return std::make_unique<DocumentTableShot>(true); },
    {QSize(1280, 800)},
    600,
}};

} // namespace
