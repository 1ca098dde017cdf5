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
#include "support/fixture-library.h"
#include "support/tree-node-lookup.h"
#include "web-shot-support.h"

namespace {

libtest::Shell *dashboardShell = nullptr;

// The library and the list of the shot, made once.
struct DashboardSample
{
    std::shared_ptr<QKFolvaraLibrary> library;
    VqViewController *owner = nullptr;
    QKDocumentArrayController *list = nullptr;
};

DashboardSample &dashboardSample()
{
    static DashboardSample sample = [] {
        DashboardSample made;
        dashboardShell = new libtest::Shell;
        qAddPostRoutine([] {
            delete sample.list;
            delete sample.owner;
            sample.library.reset();
            delete std::exchange(dashboardShell, nullptr);
        });
        made.library = dashboardShell->openReady(libtest::makeLibraryFolder());
        if (!made.library)
            return made;
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 600;
        recipe.firstYear = 2026;
        recipe.years = 1;
        recipe.creditPercent = 30;
        fixturelib::generateFixtureLibrary(*made.library->mainContext(), recipe);
        made.library->saveDocument();
        const auto journal = qkJournalSection(*made.library->mainContext());
        const QKTreeObjectPtr node = findTreeNode({journal}, QStringLiteral("journal/2026/6"));
        made.library->state().currentTreeObject = node;
        made.owner = new VqViewController(made.library);
        made.list = new QKDocumentArrayController;
        made.list->setDelegate(made.owner);
        made.list->awakeFromNib();
        if (node)
            made.list->safeSetFilterPredicate(node->predicate);
        made.list->safeFetch();
        return made;
    }();
    return sample;
}

const screenshots::Registration dashboardShot {{
    QStringLiteral("dashboard"),
    [] {
        DashboardSample &sample = dashboardSample();
        auto window = std::make_unique<screenshots::WebShotWindow<QKDashboardVue>>();
        window->setWindowTitle(QStringLiteral("Dashboard"));
        window->controller = new QKDashboardVue(sample.library, window.get());
        window->controller->setArrayController(sample.list);
        window->setCentralWidget(window->controller->view());
        return window;
    },
    {QSize(1440, 900), QSize(800, 600), QSize(2560, 1440)},
    150,
    [](QWidget &window) {
        screenshots::waitForPage(window,
                                 QStringLiteral("document.querySelector('.dash-count') && "
                                                "Number(document.querySelector("
                                                "'.dash-count').textContent) > 0"));
    },
}};

} // namespace
