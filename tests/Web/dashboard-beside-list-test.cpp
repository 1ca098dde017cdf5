// The dashboard as a library window shows it beside its document list: whatever the window's
// size, the source or the selection, it counts and sums what the list shows.
#include "Database/Schema/document-schema.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Tree/Views/window-content-support.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "support/fixture-library.h"
#include "web-page-support.h"

#include <QWebEnginePage>

namespace {

using webtest::evaluate;
using webtest::waitInPage;

class DashboardBesideList : public contenttest::WindowContent
{
public:
    DashboardBesideList() : WindowContent(contenttest::Layout::classic) { }

    QKDocumentListViewController *list() const
    {
        return qobject_cast<QKDocumentListViewController *>(destination());
    }
    QKDashboardVue *dashboard() const
    {
        QKDocumentListViewController *shown = list();
        VqView *beside = shown ? shown->destinationView() : nullptr;
        return beside ? qobject_cast<QKDashboardVue *>(beside->viewController()) : nullptr;
    }
    // What the page says now: its count and its gross total in cents, "" while it has none.
    QString pageSays() const
    {
        QKDashboardVue *shown = dashboard();
        if (!shown || !shown->webView())
            return QString();
        return evaluate(shown->webView()->page(),
                        QStringLiteral("(() => { const c = document.querySelector('.dash-count');"
                                       " const g = document.querySelector('.card-gross .total');"
                                       " return c && g ? c.textContent + ' ' + g.dataset.cents"
                                       " : ''; })()"))
            .toString();
    }
    // What the page must say: the documents the list stands for, the selected ones or all.
    QString listSays() const
    {
        const auto documents = list()->arrayController()->activeRecords();
        platform::Decimal gross;
        for (const auto &document : documents) {
            if (const auto value = document->gross())
                gross = gross + platform::twoDigits(*value);
        }
        const platform::Decimal cents = (platform::twoDigits(gross) * platform::Decimal(100))
                                            .rounded(0, platform::Decimal::RoundingMode::plain);
        return QString::number(documents.size()) + u' ' + cents.toString();
    }
    // Waits until the page agrees with the list, and says both when it never does. Strict,
    // every count the page shows meanwhile must be the list's too.
    ::testing::AssertionResult agrees(bool strict = false)
    {
        QStringList wrong;
        const bool met = waitFor([&] {
            const QString says = dashboard() ? pageSays() : QString();
            const bool same = says == listSays();
            if (strict && !same && !says.isEmpty() && !wrong.contains(says))
                wrong << says;
            return same;
        });
        if (met && wrong.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the page says \"" << pageSays().toStdString() << "\", the list \""
            << (list() ? listSays().toStdString() : std::string("no list"))
            << "\"; shown on the way: " << wrong.join(QStringLiteral(", ")).toStdString();
    }
};

} // namespace

TEST(WebHost, DashboardBesideTheListCountsAndSumsWhatTheListShows)
{
    DashboardBesideList f;
    ASSERT_TRUE(f.openLibrary([](platform::ManagedObjectContext &moc) {
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 120;
        recipe.firstYear = 2025;
        recipe.years = 2;
        recipe.confirmedPercent = 40;
        recipe.creditPercent = 30;
        fixturelib::generateFixtureLibrary(moc, recipe);
    }));
    QWidget *window = f.window->window();
    ASSERT_TRUE(f.select(QStringLiteral("filter/inbox")));
    ASSERT_TRUE(f.waitFor([&] { return f.dashboard() != nullptr; }));
    // While it loads, the page says nothing rather than "0 documents" and zero totals.
    EXPECT_TRUE(f.agrees(true)) << "first shown";
    ASSERT_GT(f.list()->arrayController()->arrangedObjects().size(), 2u);
    // The window opens wide or narrow, and the user resizes it.
    for (const QSize size : {QSize(2560, 1440), QSize(720, 480), QSize(1280, 800)}) {
        window->resize(size);
        EXPECT_TRUE(f.agrees()) << size.width() << "×" << size.height();
    }
    // Another source, then a selection of two and back to none.
    ASSERT_TRUE(f.select(QStringLiteral("all")));
    EXPECT_TRUE(f.agrees()) << "all documents";
    f.list()->arrayController()->setSelectionIndexes({1, 2});
    EXPECT_TRUE(f.agrees()) << "two selected";
    f.list()->arrayController()->setSelectionIndexes({});
    EXPECT_TRUE(f.agrees()) << "none selected";
    ASSERT_TRUE(f.select(QStringLiteral("filter/inbox")));
    window->resize(2560, 1440);
    EXPECT_TRUE(f.agrees()) << "unconfirmed again, wide";
}
