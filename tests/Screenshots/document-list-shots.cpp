// The document list of a generated library: one document selected, and a search narrowed by
// the filter bar; at the usual size and with the list only 300 points wide, where titles and
// contacts elide and the amounts stay aligned at the right edge.
#include "Database/Schema/settings-schema.h"
#include "Library/library-test-support.h"
#include "Library/qk-folvara-library.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-filter-button.h"
#include "Lists/Views/qk-filter-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/managed-object-context.h"
#include "Tree/qk-tree-factory.h"
#include "screenshot-registry.h"
#include "support/fixture-library.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>

namespace {

// Holds a document list over a library of its own. The constructor fills the library and builds
// the view; the node, list width and search or selection follow on the first show.
class DocumentListHost : public QWidget
{
public:
    DocumentListHost(bool searching, int listWidth)
    {
        // The library is filled and saved before the list controller is created, so the list
        // starts with complete data.
        m_library = m_shell.openReady(libtest::makeLibraryFolder());
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 400;
        recipe.firstYear = 2025;
        recipe.years = 2;
        const auto moc = m_library->mainContext();
        fixturelib::generateFixtureLibrary(*moc, recipe);
        // A long title and contact, the newest document, to show how they elide.
        const auto contact = moc->insertNewObject(QStringLiteral("ContactSchema"));
        contact->setValue(u"uid", QStringLiteral("long-contact"));
        contact->setValue(u"title",
                          QStringLiteral("Müller & Söhne Büroausstattung und Versand GmbH"));
        const auto document = moc->insertNewObject(QStringLiteral("DocumentSchema"));
        document->setValue(u"uid", QStringLiteral("long-document"));
        // Apart from the capital letter, the title begins with the text the search shots look for,
        // "document 1".
        document->setValue(
            u"title", QStringLiteral("Document 1: maintenance contract for the office printers"));
        // The contact is referred to by uid and not by object, so this must equal the uid set on
        // the contact above.
        document->setValue(u"contact", QStringLiteral("long-contact"));
        document->setValue(u"currencyCode", QStringLiteral("EUR"));
        document->setValue(u"gross", QVariant::fromValue(platform::Decimal(12345)));
        // The recipe covers two years from 2025, that is 2025 and 2026, so a date in January 2027
        // comes after the generated ones.
        document->setValue(u"date", QDateTime(QDate(2027, 1, 2), QTime(9, 0)));
        moc->save();
        m_list = new QKDocumentListViewController(m_library, this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_list->view());
        m_node = QKTreeFactory::makeAllNode();
        m_listWidth = listWidth;
        m_searching = searching;
        setWindowTitle(QStringLiteral("Documents"));
    }
    ~DocumentListHost() override
    {
        // Runs in the destructor body, while the library and shell members still exist. The
        // controller is shut down first and then given up with release, not deleted directly.
        m_list->performDeinit();
        m_list->release();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // A widget gets a show event each time it is shown again; the flag keeps the set-up to the
        // first, so a later show does not trigger the filter item a second time.
        if (m_shown)
            return;
        m_shown = true;
        m_list->setNode(m_node);
        // The first size is the wanted list width and the second a large share for the rest; the
        // splitter fits both into its actual width. If no splitter has this name, the widths stay
        // as they are.
        if (auto *split = m_list->view()->findChild<QSplitter *>(QStringLiteral("listSplit")))
            split->setSizes({m_listWidth, 2000});
        if (m_searching) {
            m_library->setSearchString(QStringLiteral("document 1"));
            QKFilterButton *features = m_list->filterViewController()->buttonAmount();
            // Looks for the filter item by its text, passing over separators and items that carry
            // a string as data. The match is case-sensitive, so "Unpaid" would not count as
            // "Paid".
            for (QAction *item : features->filterMenu()->actions()) {
                if (item->data().typeId() != QMetaType::QString && !item->isSeparator()
                    && item->text().contains(QStringLiteral("Paid"))) {
                    // Triggering the action has the same effect as choosing it in the menu, and
                    // stopping at the first match switches just one item.
                    item->trigger();
                    break;
                }
            }
            // The predicate is read after the search text and the filter item are set, so it can
            // take in both.
            m_list->arrayController()->safeSetFilterPredicate(m_list->fetchPredicate());
        } else {
            // Indexes count from zero, so this is the third row.
            m_list->arrayController()->setSelectionIndexes({2});
        }
    }

private:
    // Declared before the library pointer, so the shell that opened the library is destroyed after
    // that pointer is let go.
    libtest::Shell m_shell;
    std::shared_ptr<QKFolvaraLibrary> m_library;
    QKDocumentListViewController *m_list = nullptr;
    QKTreeObjectPtr m_node;
    int m_listWidth = 360;
    bool m_searching = false;
    bool m_shown = false;
};

const screenshots::Registration selectedShot {{
    QStringLiteral("document-list-selected"),
    [] { return std::make_unique<DocumentListHost>(false, 380); },
    {QSize(1280, 800)},
    600,
}};

const screenshots::Registration narrowShot {{
    QStringLiteral("document-list-selected-narrow"),
    [] { return std::make_unique<DocumentListHost>(false, 300); },
    {QSize(1280, 800)},
    600,
}};

// With searching on, showEvent takes the search branch and selects no row.
const screenshots::Registration searchShot {{
    QStringLiteral("document-list-search-filter"),
    [] { return std::make_unique<DocumentListHost>(true, 380); },
    {QSize(1280, 800)},
    600,
}};

const screenshots::Registration searchNarrowShot {{
    QStringLiteral("document-list-search-filter-narrow"),
    [] { return std::make_unique<DocumentListHost>(true, 300); },
    {QSize(1280, 800)},
    600,
}};

} // namespace
