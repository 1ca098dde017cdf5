// The source list of a generated library with badges, at a narrow, the usual and a wide pane
// width: long titles elide, badges stay at the right edge.
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Tree/Views/qk-outline-view.h"
#include "Tree/Views/qk-tree-controller.h"
#include "Tree/qk-tree-factory.h"
#include "screenshot-registry.h"
#include "support/fixture-library.h"
#include "support/library-database.h"

#include <QVBoxLayout>

namespace {

// Builds a database in memory of the host itself, generates the tree content from it and shows
// that content in an outline view, without a library window around it.
class SourceListHost : public QWidget
{
public:
    SourceListHost()
    {
        // Must be set before the content and its badges are generated below, and is removed right
        // after them, so that the setting does not reach shots taken later in the same run.
        platform::UserDefaults::standard().set(DefaultsKey::showUnconfirmed, true);
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 1200;
        // Two years from 2025 give 2025 and 2026; the node "journal/2026" expanded below depends
        // on this range.
        recipe.years = 2;
        recipe.firstYear = 2025;
        recipe.contacts = 3;
        recipe.categories = 2;
        recipe.tags = 2;
        recipe.archivedRecordPercent = 30;
        fixturelib::generateFixtureLibrary(*m_db.main(), recipe);
        // A title far too long for the 180-pixel pane, to show how it is cut there. It is inserted
        // directly, as the recipe only sets how many contacts there are.
        m_db.insert(QStringLiteral("ContactSchema"), QStringLiteral("long-contact"),
                    {{QStringLiteral("title"),
                      QStringLiteral("Müller & Söhne Büroausstattung und Versand GmbH")},
                     {QStringLiteral("archived"), false},
                     {QStringLiteral("deleted_"), false}});
        m_db.main()->save();
        m_content = m_factory.generateContent(m_db.main());
        // The counts are worked out first and then applied to the same content, before the
        // controller receives it.
        m_factory.updateBadgeCounts(m_content, *m_db.main());
        m_factory.applyBadges(m_content, nullptr);
        platform::UserDefaults::standard().removeObject(DefaultsKey::showUnconfirmed);
        // Stored before the controller is made, so the inbox is already the remembered selection
        // whenever the controller reads the key, and not one left by another shot.
        platform::UserDefaults::standard().set(QKTreeController::selectionKey,
                                               QStringLiteral("filter/inbox"));

        m_controller = new QKTreeController(this);
        m_outline = new QKOutlineView(this);
        m_controller->setTreeView(m_outline);
        m_controller->setContent(m_content);
        // Looks the node up by its UID, so it has to follow setContent().
        m_outline->expand(m_controller->indexForUID(QStringLiteral("journal/2026")));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_outline);
        setWindowTitle(QStringLiteral("Source list"));
    }

private:
    dbtest::LibraryDatabase m_db;
    QKTreeFactory m_factory;
    QKTreeContent m_content;
    QKTreeController *m_controller;
    QKOutlineView *m_outline;
};

// One height and three widths, given outright because the default sizes are those of a whole
// window, not of a pane.
const screenshots::Registration sourceListShot {{
    QStringLiteral("source-list"),
    [] { return std::make_unique<SourceListHost>(); },
    {QSize(180, 760), QSize(260, 760), QSize(600, 760)},
}};

} // namespace
