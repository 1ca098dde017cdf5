// The dashboard of a journal period with the period before it, over its document list.
#include "Database/Schema/document-schema.h"
#include "Library/library-test-support.h"
#include "Libs/UI/Views/vq-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Store/managed-object-context.h"
#include "Tree/journal-section.h"
#include "TreeObjects/qk-state.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"
#include "screenshot-registry.h"
#include "shot-library.h"
#include "support/fixture-library.h"
#include "support/tree-node-lookup.h"
#include "web-shot-support.h"

namespace {

// The list of the shot, made once.
struct DashboardSample
{
    // Declared before the list, and so destroyed after it, because the list has this object as its
    // delegate.
    std::unique_ptr<VqViewController> owner;
    std::unique_ptr<QKDocumentArrayController> list;
};

screenshots::ShotLibrary<DashboardSample> &dashboardLibrary()
{
    // Built on the first call and then shared, so the library and list are not generated again for
    // each window size.
    static screenshots::ShotLibrary<DashboardSample> shots([](const auto &library, auto &made) {
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 600;
        // One year starting in 2026 covers both June, the period looked up below, and May before
        // it.
        recipe.firstYear = 2026;
        recipe.years = 1;
        recipe.creditPercent = 30;
        fixturelib::generateFixtureLibrary(*library->mainContext(), recipe);
        library->saveDocument();
        const auto journal = qkJournalSection(*library->mainContext());
        const QKTreeObjectPtr node = findTreeNode({journal}, QStringLiteral("journal/2026/6"));
        // The current node is set before the controllers are made, so they find the period already
        // chosen.
        library->state().currentTreeObject = node;
        made.owner = std::make_unique<VqViewController>(library);
        made.list = std::make_unique<QKDocumentArrayController>();
        // The delegate has to be in place before awakeFromNib and the fetch run.
        made.list->setDelegate(made.owner.get());
        made.list->awakeFromNib();
        if (node)
            made.list->safeSetFilterPredicate(node->predicate);
        // Fetches after the filter is set, so the list holds the documents of the period. If the
        // node was not found, no filter is set here and the fetch still runs.
        made.list->safeFetch();
    });
    return shots;
}

const screenshots::Registration dashboardShot {{
    QStringLiteral("dashboard"),
    [] {
        auto &shots = dashboardLibrary();
        auto window = std::make_unique<screenshots::WebShotWindow<QKDashboardVue>>();
        window->setWindowTitle(QStringLiteral("Dashboard"));
        window->controller = new QKDashboardVue(shots.library(), window.get());
        // The sample keeps ownership of the list; the dashboard just borrows it.
        window->controller->setArrayController(shots.sample().list.get());
        window->setCentralWidget(window->controller->view());
        return window;
    },
    {QSize(1440, 900), QSize(800, 600), QSize(2560, 1440)},
    150,
    [](QWidget &window) {
        // The page can be loaded before its data arrives. A missing count element gives null and
        // an empty one gives Number('') = 0, and both keep the wait going, while a text such as
        // "50" ends it.
        screenshots::waitForPage(window,
                                 QStringLiteral("document.querySelector('.dash-count') && "
                                                "Number(document.querySelector("
                                                "'.dash-count').textContent) > 0"));
    },
}};

} // namespace
