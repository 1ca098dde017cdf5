// The document list of a generated library: one document selected, and a search narrowed by
// the filter bar; at the usual size and with the list only 300 points wide, where titles and
// contacts elide and the amounts stay aligned at the right edge.
#include "Database/Schema/record-predicates.h"
#include "Database/Schema/settings-schema.h"
#include "Library/library-test-support.h"
#include "Library/qk-folvara-library.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-filter-button.h"
#include "Lists/Views/qk-filter-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "screenshot-registry.h"
#include "support/fixture-library.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>

namespace {

class DocumentListHost : public QWidget
{
public:
    DocumentListHost(bool searching, int listWidth)
    {
        m_library = m_shell.openReady(libtest::makeLibraryFolder());
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 400;
        recipe.firstYear = 2025;
        recipe.years = 2;
        fixturelib::generateFixtureLibrary(*m_library->mainContext(), recipe);
        m_list = new QKDocumentListViewController(m_library, this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_list->view());
        auto node = std::make_shared<QKTreeObject>(QStringLiteral("All"));
        node->setUid(QStringLiteral("all"));
        node->predicate = vqActivePredicate();
        m_node = node;
        m_listWidth = listWidth;
        m_searching = searching;
        setWindowTitle(QStringLiteral("Documents"));
    }
    ~DocumentListHost() override
    {
        m_list->performDeinit();
        m_list->release();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_shown)
            return;
        m_shown = true;
        m_list->setNode(m_node);
        if (auto *split = m_list->view()->findChild<QSplitter *>(QStringLiteral("listSplit")))
            split->setSizes({m_listWidth, 2000});
        if (m_searching) {
            m_library->setSearchString(QStringLiteral("office"));
            QKFilterButton *features = m_list->filterViewController()->buttonAmount();
            for (QAction *item : features->filterMenu()->actions()) {
                if (item->data().typeId() != QMetaType::QString && !item->isSeparator()
                    && item->text().contains(QStringLiteral("Paid"))) {
                    item->trigger();
                    break;
                }
            }
            m_list->arrayController()->safeSetFilterPredicate(m_list->fetchPredicate());
        } else {
            m_list->arrayController()->setSelectionIndexes({2});
        }
    }

private:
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
