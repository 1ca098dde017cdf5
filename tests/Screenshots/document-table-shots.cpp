// The document table of a generated library at the usual and a large size, and the list's
// context menu open on a row.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Lists/Views/qk-document-list-actions.h"
#include "Lists/Views/qk-document-table-model.h"
#include "screenshot-registry.h"
#include "support/fixture-library.h"
#include "support/library-database.h"

#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

namespace {

class DocumentTableShot : public QWidget
{
public:
    explicit DocumentTableShot(bool withMenu)
    {
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 120;
        recipe.firstYear = 2025;
        recipe.years = 2;
        fixturelib::generateFixtureLibrary(*m_db.main(), recipe);
        QKDocumentTableModel::Documents documents;
        const std::optional<platform::Predicate> live
            = platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived <> TRUE)", {});
        for (const auto &record : vqFetch(*m_db.main(), QStringLiteral("DocumentSchema"), live)) {
            if (auto document = std::dynamic_pointer_cast<DocumentSchema>(record))
                documents.push_back(std::move(document));
        }
        std::sort(documents.begin(), documents.end(), [](const auto &a, const auto &b) {
            return a->date().value_or(QDateTime()) > b->date().value_or(QDateTime());
        });
        m_model.setDocuments(documents);
        m_model.setCurrency(QStringLiteral("EUR"));

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_table = new QKTableView(this);
        m_table->setModel(&m_model);
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setSortingEnabled(true);
        m_table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
        m_table->horizontalHeader()->setStretchLastSection(true);
        m_table->verticalHeader()->hide();
        m_table->setColumnWidth(1, 260);
        m_table->setColumnWidth(2, 200);
        layout->addWidget(m_table);
        setWindowTitle(QStringLiteral("Documents"));
        if (!withMenu)
            return;
        QKDocumentListActions::List list;
        list.arranged = [this] { return m_model.documents(); };
        list.selected = [this] {
            QKDocumentTableModel::Documents selected;
            for (const QModelIndex &row : m_table->selectionModel()->selectedRows())
                selected.push_back(m_model.documents().at(std::size_t(row.row())));
            return selected;
        };
        list.table = [this] { return m_table; };
        m_actions = new QKDocumentListActions(list, this);
        m_table->selectRow(3);
        // The menu drawn inside the window, where a picture of the window holds it.
        m_menu = m_actions->contextMenu();
        m_menu->setParent(this, Qt::Widget);
        m_actions->updateMenuVisibility(m_menu);
        m_menu->resize(m_menu->sizeHint());
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_menu) {
            const QRect row = m_table->visualRect(m_model.index(3, 1));
            m_menu->move(m_table->viewport()->mapTo(this, row.center()));
            m_menu->show();
            m_menu->raise();
        }
    }

private:
    dbtest::LibraryDatabase m_db;
    QKDocumentTableModel m_model;
    QKTableView *m_table = nullptr;
    QKDocumentListActions *m_actions = nullptr;
    QMenu *m_menu = nullptr;
};

const screenshots::Registration documentTable {{
    QStringLiteral("lists-document-table"),
    [] { return std::make_unique<DocumentTableShot>(false); },
    {QSize(1280, 800), QSize(2560, 1440)},
}};

const screenshots::Registration documentTableMenu {{
    QStringLiteral("lists-document-table-context-menu"),
    [] { return std::make_unique<DocumentTableShot>(true); },
    {QSize(1280, 800)},
}};

} // namespace
