// The dashboard over a real document list of a fixture library: what the page is told, when,
// what it sums, and the dashboard's actions.
#include "Database/CoreData/fetch-records.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Export/Views/qk-report-controller.h"
#include "Export/Views/qk-report.h"
#include "Export/export-user-interface.h"
#include "Export/sf-print-document-section.h"
#include "Export/sf-print-document.h"
#include "Library/library-test-support.h"
#include "Libs/UI/system-colors.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/UserDefaults/device-id.h"
#include "Tree/journal-section.h"
#include "TreeObjects/qk-state.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"
#include "Web/Vue/Dashboard/tax-hand-off.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "Web/Webview/webview-bridge.h"
#include "support/alert-recorder.h"
#include "support/fixture-library.h"
#include "support/locale-scope.h"
#include "support/test-environment.h"
#include "support/tree-node-lookup.h"
#include "support/url-recorder.h"
#include "web-page-support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using webtest::evaluate;
using webtest::waitInPage;

// A fixture library, its journal section and a document list (the array controller) showing
// one node, with the dashboard over it.
struct DashboardFixture
{
    // Members are built from top to bottom: the shell opens the library and the owner takes that
    // library, so this order matters. They are destroyed in reverse, after the destructor's body
    // has let go of the dashboard.
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library = shell.openReady(libtest::makeLibraryFolder());
    fixturelib::FixtureContents contents;
    std::shared_ptr<QKGroupTreeObject> journal;
    VqViewController owner {library};
    QKDocumentArrayController list;
    // Held as a plain pointer and ended with release() in the destructor, not with delete.
    QKDashboardVue *dashboard = nullptr;
    QWidget window;

    // The documents are generated and saved before the journal section is built, and the list is
    // awake before the dashboard gets it. 400 documents over one year come to about 33 a month on
    // average, which the tests' least sizes (6, 10 and 30) count on.
    DashboardFixture()
    {
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 400;
        recipe.firstYear = 2025;
        recipe.years = 1;
        recipe.archivedPercent = 10;
        contents = fixturelib::generateFixtureLibrary(*library->mainContext(), recipe);
        library->saveDocument();
        journal = qkJournalSection(*library->mainContext());
        list.setDelegate(&owner);
        list.awakeFromNib();
        dashboard = new QKDashboardVue(library);
        dashboard->setArrayController(&list);
    }
    // The list is detached first, because it is a member and the dashboard must not reach it
    // during the clean-up. One test has already called performCleanup() and another has already
    // detached the list, so both calls have to bear being repeated.
    ~DashboardFixture()
    {
        dashboard->setArrayController(nullptr);
        dashboard->performCleanup();
        dashboard->release();
    }

    QKTreeObjectPtr node(const QString &uid) const { return findTreeNode({journal}, uid); }
    // Puts the same node and filter into the library's state and into the list. The dashboard
    // needs both: the list gives the documents of now, while the state keeps the filter apart from
    // the node's predicate, so that it can be applied to another period.
    void showNode(const QKTreeObjectPtr &shown,
                  const std::optional<platform::Predicate> &filter = std::nullopt)
    {
        library->state().currentTreeObject = shown;
        library->state().currentFilterPredicate = filter;
        // With a node predicate and a filter the list gets both joined by "and"; with one of them
        // it gets that one; with neither it gets no predicate.
        std::optional<platform::Predicate> predicate = shown->predicate;
        if (filter)
            predicate
                = predicate ? platform::Predicate::andPredicate({*predicate, *filter}) : filter;
        list.safeSetFilterPredicate(predicate);
        list.safeFetch();
    }
    // Keeps the order and the length of its input: a document without a uid gives an empty string,
    // so index n here is still row n of the list.
    QStringList uidsOf(const std::vector<std::shared_ptr<DocumentSchema>> &documents) const
    {
        QStringList uids;
        for (const auto &document : documents)
            uids.append(document->uid().value_or(QString()));
        return uids;
    }
    // Without margins the dashboard gets the window's whole size. Call it once per fixture, since
    // a widget takes one layout only.
    void show(QSize size = QSize(1000, 700))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(dashboard->view());
        window.resize(size);
        window.show();
    }
    QWebEnginePage *page() const { return dashboard->webView()->page(); }
    // Counts the page's "dashboardSelectionChanged" from now on.
    void countEvents()
    {
        // The page's own handler is wrapped, not replaced: each message is still passed on, so the
        // page keeps updating while it is counted. The closing 1 gives evaluate() a plain value to
        // return instead of the function just assigned.
        evaluate(
            page(),
            QStringLiteral("window.__events = 0; const __inner = window.vqAppInterface;"
                           "window.vqAppInterface = (n, v) => { if (n === "
                           "'dashboardSelectionChanged') window.__events++; __inner(n, v); }; 1"));
    }
    // A missing counter would read as 0 as well, so countEvents() has to come first.
    int events() const { return evaluate(page(), QStringLiteral("window.__events")).toInt(); }
};

// The expected total, worked out apart from the page. Each amount is brought to two digits before
// it is added, not the sum afterwards: two amounts of 0.333 give 0.33 + 0.33 = 0.66, where
// rounding the sum 0.666 would give 0.67.
platform::Decimal sumOf(const std::vector<std::shared_ptr<DocumentSchema>> &documents, bool net)
{
    platform::Decimal total;
    for (const auto &document : documents) {
        const auto value = net ? document->vqNet() : document->gross();
        // A document without the amount adds nothing and does not spoil the total.
        if (value)
            total = total + platform::twoDigits(*value);
    }
    return total;
}

// Writes an amount as whole cents, 12.34 as "1234", which is the form of the page's data-cents
// attribute. Comparing these texts keeps the locale's separators and currency out of the sums.
QString centsText(const platform::Decimal &value)
{
    return (platform::twoDigits(value) * platform::Decimal(100))
        .rounded(0, platform::Decimal::RoundingMode::plain)
        .toString();
}

} // namespace

TEST(WebHost, DashboardSelectionNamesTheListsDocumentsAndThePreviousPeriod)
{
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    const QKTreeObjectPtr march = f.node(QStringLiteral("journal/2025/3"));
    ASSERT_TRUE(march) << "the journal has a node per month";
    // A plain pointer into the node; march holds that node for the whole test.
    const auto *period = dynamic_cast<const QKJournalTreeObject *>(march.get());
    ASSERT_TRUE(period && period->predicatePreviousPeriod);

    // The previous period as the page must get it: not deleted, through the filter bar.
    const platform::Predicate filter = platform::Predicate::fromFormat(u"credit == NO");
    const auto expectedPrevious = [&](const std::optional<platform::Predicate> &bar) {
        QStringList uids;
        // The previous period is fetched again with the node's own predicate, and the filter is
        // then evaluated on each record in memory. A deleted flag that is not set counts as not
        // deleted.
        for (const auto &document : vqFetchRecords<DocumentSchema>(
                 *f.library->mainContext(), *period->predicatePreviousPeriod)) {
            if (document->deleted_().value_or(false) || (bar && !bar->evaluate(*document)))
                continue;
            uids.append(*document->uid());
        }
        // The fetch asks for no order, so both sides are sorted before they are compared.
        uids.sort();
        return uids;
    };
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };

    f.showNode(march);
    const std::vector<std::shared_ptr<DocumentSchema>> all = f.list.arrangedDocuments();
    // Rows 1 and 4 must exist, and two selected rows must be fewer than all, or the title would
    // rightly stay.
    ASSERT_GE(all.size(), 10u);
    DashboardSelection none = f.dashboard->currentSelection();
    // With nothing selected the dashboard stands for the whole list, in the list's order.
    EXPECT_EQ(none.items, f.uidsOf(all));
    EXPECT_EQ(none.title, period->dashboardTitle());
    EXPECT_EQ(sorted(none.itemsPrevious), expectedPrevious(std::nullopt));
    EXPECT_FALSE(none.itemsPrevious.isEmpty());

    // Two separate rows show that the items follow the selected indexes and are not simply the
    // first rows.
    f.list.setSelectionIndexes({1, 4});
    const DashboardSelection two = f.dashboard->currentSelection();
    EXPECT_EQ(two.items, (QStringList {f.uidsOf(all)[1], f.uidsOf(all)[4]}));
    EXPECT_FALSE(two.title) << "partly selected: no title";

    QList<int> every;
    for (int row = 0; row < int(all.size()); ++row)
        every.append(row);
    // Selecting each row by hand counts as the whole list again, so the title comes back just as
    // without a selection.
    f.list.setSelectionIndexes(every);
    EXPECT_EQ(f.dashboard->currentSelection().title, period->dashboardTitle());

    // The filter bar narrows the previous period; the search does not.
    f.list.setSelectionIndexes({});
    f.showNode(march, filter);
    // No document should match this text. If the search reached the previous period, that period
    // would come out empty and differ from the expected one.
    f.library->setSearchString(QStringLiteral("zzz-no-such-text"));
    const DashboardSelection filtered = f.dashboard->currentSelection();
    EXPECT_EQ(sorted(filtered.itemsPrevious), expectedPrevious(filter));
    // Makes sure that the filter really removed something; otherwise the comparison above would
    // also pass with the filter ignored.
    EXPECT_LT(filtered.itemsPrevious.size(), none.itemsPrevious.size());

    // Any other node has no previous period.
    const auto tag = std::make_shared<QKTagTreeObject>(QStringLiteral("Tag"));
    // The tags are searched as JSON text. The quotes and ":true" belong to the text looked for:
    // the uid abc is sought as "abc":true, so a longer uid that merely ends in abc does not match.
    tag->predicate = platform::Predicate::fromFormat(
        u"tagsJson CONTAINS %@",
        {QStringLiteral("\"") + f.contents.tagUids[0] + QStringLiteral("\":true")});
    f.showNode(tag);
    EXPECT_TRUE(f.dashboard->currentSelection().itemsPrevious.isEmpty());
    EXPECT_EQ(f.dashboard->currentSelection().title, QStringLiteral("Tag"));

    // Without its list the dashboard names nothing and has no title.
    f.dashboard->setArrayController(nullptr);
    EXPECT_TRUE(f.dashboard->currentSelection().items.isEmpty());
    EXPECT_FALSE(f.dashboard->currentSelection().title);
}

TEST(WebHost, DashboardEmitsOncePerBurstOnlyWhileVisibleAndSumsInCents)
{
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    f.showNode(f.node(QStringLiteral("journal/2025/3")));
    // Some taxes, so that gross and net differ.
    const auto all = f.list.arrangedDocuments();
    // Each third document gets the tax contained in its gross at 19 percent: a gross of 119 gives
    // 119 * 19 / 119 = 19 and leaves a net of 100. The rest stay as generated.
    for (std::size_t i = 0; i < all.size(); i += 3)
        all[i]->setTax(
            platform::twoDigits(*all[i]->gross() * platform::Decimal(19) / platform::Decimal(119)));
    f.library->saveDocument();

    f.show();
    // The elements are tested before their text is read, because the expression is also evaluated
    // while the page has not drawn them yet. Nothing is selected, so the count must be that of the
    // whole list.
    ASSERT_TRUE(waitInPage(f.page(),
                           QStringLiteral("document.querySelector('.dash-title')"
                                          " && document.querySelector('.dash-count')"
                                          ".textContent === '")
                               + QString::number(all.size()) + QStringLiteral("'")));
    EXPECT_EQ(
        evaluate(f.page(), QStringLiteral("document.querySelector('.dash-title').textContent"))
            .toString(),
        f.dashboard->currentSelection().title.value_or(QString()));
    const auto pageCents = [&](const char *card) {
        return evaluate(f.page(),
                        QStringLiteral("document.querySelector('.card-%1 .total')"
                                       ".dataset.cents")
                            .arg(QLatin1String(card)))
            .toString();
    };
    // Waiting for one card is enough: once the net total is in, the others are read directly.
    ASSERT_TRUE(waitInPage(f.page(),
                           QStringLiteral("document.querySelector('.card-net .total')"
                                          ".dataset.cents === '%1'")
                               .arg(centsText(sumOf(all, true)))));
    EXPECT_EQ(pageCents("gross"), centsText(sumOf(all, false)));
    EXPECT_EQ(pageCents("net"), centsText(sumOf(all, true)));

    // Ten selection changes within 0.1 s: one event.
    f.countEvents();
    // The loop does not return to the event loop, so all ten changes fall into one burst. The last
    // one selects row 9, which is why the page must end with one document and the totals of
    // all[9].
    for (int row = 0; row < 10; ++row)
        f.list.setSelectionIndexes({row});
    // Well beyond the 0.1 s, so that a second event would have arrived by now and be counted.
    QTest::qWait(400);
    EXPECT_EQ(f.events(), 1);
    EXPECT_TRUE(waitInPage(f.page(),
                           QStringLiteral("document.querySelector('.dash-count')"
                                          ".textContent === '1'")));
    // One document is "1 document", not "1 documents".
    EXPECT_TRUE(evaluate(f.page(),
                         QStringLiteral("/^\\s*1 document(?!s)/.test(document"
                                        ".querySelector('.dash-count').parentElement"
                                        ".textContent)"))
                    .toBool());
    const std::vector<std::shared_ptr<DocumentSchema>> one {all[9]};
    EXPECT_EQ(pageCents("gross"), centsText(sumOf(one, false)));

    // Hidden while one is pending: none; shown again: one.
    f.list.setSelectionIndexes({2, 3});
    QCoreApplication::processEvents(); // the notice is in, its event waits out the 0.1 s
    f.window.hide();
    // The pending event falls due while the window is hidden. The count must stay at 1, yet the
    // change must not be lost: it is sent when the window is shown again.
    QTest::qWait(400);
    EXPECT_EQ(f.events(), 1);
    f.window.show();
    EXPECT_TRUE(waitInPage(f.page(), QStringLiteral("window.__events === 2")));
    // The wait above ends as soon as the count is 2; this further pause catches a duplicate that
    // comes late.
    QTest::qWait(300);
    EXPECT_EQ(f.events(), 2);

    // After the clean-up nothing is sent.
    f.dashboard->performCleanup();
    f.list.setSelectionIndexes({5});
    QTest::qWait(300);
    EXPECT_FALSE(f.dashboard->bridge());
}

TEST(WebHost, DashboardTotalsTakeTheLibrarysCurrencyElseTheDocumentsElseTheLocales)
{
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    f.showNode(f.node(QStringLiteral("journal/2025/3")));
    f.show();
    // Takes the documents of the whole library, not just those of March, so the currencies are
    // spread over all of them whatever the list shows.
    const auto everyDocument = vqFetchRecords<DocumentSchema>(
        *f.library->mainContext(), platform::Predicate::fromFormat(u"uid != nil"));
    ASSERT_GE(everyDocument.size(), 30u);
    const std::shared_ptr<SettingsSchema> settings
        = SettingsSchema::vqSingleton(*f.library->mainContext());
    ASSERT_TRUE(settings);
    // What the environment says for a library without a currency: the locale's.
    const QString localeCode = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    const QString locales = localeCode.isEmpty() ? QStringLiteral("USD") : localeCode;

    struct Case
    {
        const char *name;
        QVariant library; // the library's currency, none when invalid
        QStringList documents; // the documents' currencies in turn, "" for none
        QString shown;
    };
    const QVariant none;
    // The first row has one currency throughout. In the second, GBP, EUR, GBP in turn makes pounds
    // two of three. In the third the library's CHF wins although no document uses it. The last has
    // a single empty entry, because the list of codes must not be empty.
    const Case cases[] = {
        {"euro receipts in a library without a currency",
         none,
         {QStringLiteral("EUR")},
         QStringLiteral("EUR")},
        {"most documents in pounds",
         none,
         {QStringLiteral("GBP"), QStringLiteral("EUR"), QStringLiteral("GBP")},
         QStringLiteral("GBP")},
        {"the library's own currency first",
         QStringLiteral("CHF"),
         {QStringLiteral("GBP"), QStringLiteral("EUR")},
         QStringLiteral("CHF")},
        {"no currency anywhere", none, {QString()}, locales},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one library and one open page. Each of them therefore sets the library's
        // currency and the code of each document anew, so nothing is left over from the case
        // before.
        settings->setValue(SettingsSchema::Keys::sCurrency, c.library);
        for (std::size_t n = 0; n < everyDocument.size(); ++n) {
            // The codes repeat over the documents: with three codes, document 4 gets 4 % 3 = 1,
            // the second one. An empty list would divide by zero.
            const QString code = c.documents.at(qsizetype(n) % c.documents.size());
            // No currency is written as an invalid value, not as an empty text.
            everyDocument[n]->setValue(u"currencyCode",
                                       code.isEmpty() ? QVariant() : QVariant(code));
        }
        f.library->saveDocument();
        // The page is not loaded again between the cases; it has to follow the saved change by
        // itself, hence the wait.
        EXPECT_TRUE(waitInPage(f.page(),
                               QStringLiteral("document.querySelector('.card-gross .total')"
                                              " && document.querySelector('.card-gross .total')"
                                              ".dataset.currency === '%1'")
                                   .arg(c.shown)));
        // The text is written in that currency, by its code as every money text.
        const QString text = evaluate(f.page(),
                                      QStringLiteral("document.querySelector('.card-gross "
                                                     ".total').textContent"))
                                 .toString();
        EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
    }
}

// The change against the previous period is a number like the amounts beside it: in German
// with a decimal comma.
TEST(WebHost, DashboardWritesTheChangeInTheMarksOfTheAmounts)
{
    // Set before the fixture, so the library, the dashboard and the page are all created under the
    // German locale, and destroyed before it is put back.
    testsupport::LocaleScope scope {QLocale(QStringLiteral("de_DE"))};
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    f.showNode(f.node(QStringLiteral("journal/2025/3")));
    f.show();
    // A piece of script, not a value: it is joined into the longer expressions below.
    const QString delta = QStringLiteral("document.querySelector('.card-gross .delta')");
    ASSERT_TRUE(waitInPage(f.page(),
                           delta + QStringLiteral(" && ") + delta
                               + QStringLiteral(".textContent.length > 0")));
    const QString change = evaluate(f.page(), delta + QStringLiteral(".textContent")).toString();
    // A text such as +12,3 before the percent sign matches; 12.3 does not. The sign is optional,
    // and exactly one decimal is asked for.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[+-]?\\d+,\\d %$")).match(change).hasMatch())
        << change.toStdString();
    const QString previous
        = evaluate(f.page(), delta + QStringLiteral(".parentElement.textContent")).toString();
    // Looks for a currency code, a no-break space and a German amount, such as 1.234,56 with a dot
    // for thousands. It is searched inside the parent's text, since other words may stand around
    // it.
    EXPECT_TRUE(
        previous.contains(QRegularExpression(QStringLiteral("[A-Z]{3}\u00A0[\\d.]+,\\d\\d"))))
        << previous.toStdString();
}

TEST(WebHost, DashboardSumsOtherCurrenciesByTheirConvertedAmountAndCountsTheRestApart)
{
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    const std::shared_ptr<SettingsSchema> settings
        = SettingsSchema::vqSingleton(*f.library->mainContext());
    ASSERT_TRUE(settings);
    // Fixes the currency of the totals, so that they depend neither on which currency most
    // documents have nor on the locale.
    settings->setValue(SettingsSchema::Keys::sCurrency, QStringLiteral("EUR"));
    f.showNode(f.node(QStringLiteral("journal/2025/3")));
    const auto all = f.list.arrangedDocuments();
    // Six documents give each of the three kinds at least two.
    ASSERT_GE(all.size(), 6u);
    // In turn: euros; dollars converted (gross 50 → 45, so net 40 → 36 and tax 9); pounds
    // never converted, which cannot be summed with euros.
    qsizetype uncounted = 0;
    for (std::size_t n = 0; n < all.size(); ++n) {
        const auto &document = all[n];
        switch (n % 3) {
        case 0:
            document->setCurrencyCode(QStringLiteral("EUR"));
            document->setGross(platform::Decimal(100));
            document->setTax(platform::Decimal(19));
            // A document in the library's own currency has no converted amount and counts with its
            // gross: 100 less 19 tax is a net of 81.
            document->setAmount(std::nullopt);
            break;
        case 1:
            document->setCurrencyCode(QStringLiteral("USD"));
            document->setGross(platform::Decimal(50));
            document->setTax(platform::Decimal(10));
            // Only the gross has a converted amount. Net and tax must follow in the same ratio, 45
            // / 50 = 0.9: 40 becomes 36 and 10 becomes 9.
            document->setAmount(platform::Decimal(45));
            break;
        default:
            document->setCurrencyCode(QStringLiteral("GBP"));
            document->setGross(platform::Decimal(30));
            document->setTax(std::nullopt);
            // Without a converted amount there is no ratio to use, so the document is left out of
            // all three totals and only counted.
            document->setAmount(std::nullopt);
            ++uncounted;
        }
    }
    f.library->saveDocument();
    // Rounds up, because the first kinds get the extra documents. With 7 documents, euros take
    // rows 0, 3 and 6, (7 + 2) / 3 = 3, and dollars rows 1 and 4, (7 + 1) / 3 = 2; pounds have the
    // remaining 2.
    const qsizetype euros = qsizetype(all.size() + 2) / 3, dollars = qsizetype(all.size() + 1) / 3;

    f.show();
    const auto cardCents = [&](const char *card) {
        // One argument fills both places marked %1. The expression gives the cents when read
        // alone, and can also take a comparison at its end, since === binds tighter than &&.
        return QStringLiteral("document.querySelector('.card-%1 .total')"
                              " && document.querySelector('.card-%1 .total').dataset.cents")
            .arg(QLatin1String(card));
    };
    // In cents: 3 euro and 2 dollar documents give (300 + 90) * 100 = 39000. The net, 31500, and
    // the tax, 7500, add up to the same sum.
    ASSERT_TRUE(waitInPage(
        f.page(),
        cardCents("gross") + QStringLiteral(" === '%1'").arg((euros * 100 + dollars * 45) * 100)));
    EXPECT_EQ(evaluate(f.page(), cardCents("net")).toString(),
              QString::number((euros * 81 + dollars * 36) * 100));
    EXPECT_EQ(evaluate(f.page(), cardCents("tax")).toString(),
              QString::number((euros * 19 + dollars * 9) * 100));
    // Line breaks and runs of blanks from the page's markup are reduced to single spaces before
    // the comparison.
    EXPECT_EQ(
        evaluate(f.page(), QStringLiteral("document.querySelector('.dash-uncounted').textContent"))
            .toString()
            .simplified(),
        QStringLiteral("· %1 in another currency without a converted amount not counted")
            .arg(uncounted));
}

TEST(WebHost, DashboardChartLabelsReadInTheDarkLook)
{
    // The palette belongs to the whole application, so it is kept here and put back for the tests
    // that follow.
    const QPalette before = QApplication::palette();
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    // The whole year, so the chart has several months to label.
    f.showNode(f.node(QStringLiteral("journal/2025")));
    f.show();
    // The strongest contrast of the chart's bottom strip, its month labels, against the page's
    // background, as drawn on the canvas (translucent pixels over the background).
    const QString labelContrast = QStringLiteral(R"((() => {
        const canvas = document.querySelector('.chart canvas');
        if (!canvas || !canvas.width) return 0;
        const bg = getComputedStyle(document.documentElement).getPropertyValue('--bg').trim();
        const back = [1, 3, 5].map((i) => parseInt(bg.substr(i, 2), 16));
        const lum = (rgb) => rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92
            : Math.pow((v + 0.055) / 1.055, 2.4); }).reduce((a, v, i) => a + v * [0.2126, 0.7152, 0.0722][i], 0);
        const strip = Math.min(canvas.height, 24);
        const data = canvas.getContext('2d').getImageData(0, canvas.height - strip, canvas.width, strip).data;
        const lb = lum(back);
        let best = 1;
        for (let i = 0; i < data.length; i += 4) {
            const a = data[i + 3] / 255;
            const rgb = [0, 1, 2].map((k) => data[i + k] * a + back[k] * (1 - a));
            const l = lum(rgb);
            best = Math.max(best, (Math.max(l, lb) + 0.05) / (Math.min(l, lb) + 0.05));
        }
        return best;
    })())");
    // The script gives 0 while there is no canvas and 1 when the strip holds nothing but
    // background, so more than 1 means the labels are drawn. It is a ratio of luminances, each
    // with 0.05 added: white on black gives 1.05 / 0.05 = 21. The background must be written as
    // #rrggbb, as its digits are read in pairs.
    ASSERT_TRUE(waitInPage(f.page(), labelContrast + QStringLiteral(" > 1")));
    QApplication::setPalette(vqPaletteForAppearance(true));
    // Kept in a variable instead of asserted at once: a failed assertion leaves the test, and the
    // dark palette would stay.
    const bool dark = waitInPage(
        f.page(), QStringLiteral("document.documentElement.dataset.appearance === 'dark'"));
    // Measured only once the page is dark, or the old light drawing could pass. The chart may be
    // redrawn a little later, hence the wait. 4.5 is the contrast that the web accessibility
    // guidelines ask of normal text.
    const bool reads = dark && waitInPage(f.page(), labelContrast + QStringLiteral(" >= 4.5"));
    const double reached = evaluate(f.page(), labelContrast).toDouble();
    QApplication::setPalette(before);
    ASSERT_TRUE(dark);
    EXPECT_TRUE(reads) << reached;
}

TEST(WebHost, DashboardButtonsWrapInsideAPaneNarrowerThanTheyAskFor)
{
    // The list's split hands the dashboard less than it asks for at the window's least size:
    // a pane without a layout of its own gives the view its width as it is.
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    QWidget *view = f.dashboard->view();
    // Where the split can, it gives the page room for its totals.
    EXPECT_GE(view->minimumSizeHint().width(), 240);
    // Done before the window is first shown, so the view appears along with it; a child added to a
    // visible window would stay hidden until it is shown itself.
    view->setParent(&f.window);
    // 237 and 160 are below the 240 just checked, so the view is really squeezed there.
    for (const int width : {480, 237, 160}) {
        SCOPED_TRACE(width);
        f.window.resize(width, 500);
        view->setGeometry(0, 0, width, 500);
        f.window.show();
        // Lets the pending layout run, or the geometry below would be that of the previous width.
        QCoreApplication::processEvents();
        auto *row = view->findChild<QWidget *>(QStringLiteral("dashboardButtons"));
        ASSERT_TRUE(row);
        // A geometry is given in the coordinates of the parent, so the row must be a direct child
        // of the view, and the buttons direct children of the row.
        EXPECT_TRUE(view->rect().contains(row->geometry()))
            << row->x() << ',' << row->y() << ' ' << row->width() << 'x' << row->height();
        QList<QRect> taken;
        for (QAbstractButton *button : row->findChildren<QAbstractButton *>()) {
            // A hidden button takes no place in the row and has no position worth checking.
            if (!button->isVisible())
                continue;
            EXPECT_TRUE(row->rect().contains(button->geometry())) << button->text().toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            // Compares each button with those before it, which covers every pair once.
            for (const QRect &other : std::as_const(taken))
                EXPECT_FALSE(other.intersects(button->geometry())) << button->text().toStdString();
            taken.append(button->geometry());
        }
        // Without this the loop would also pass with no visible button at all.
        EXPECT_GE(taken.size(), 5);
    }
}

namespace {

// Notes the requests for a dialog or a panel and opens none. The callbacks are kept but not
// called, so an export begun through it stays waiting.
class RecordingExport : public ExportUserInterface
{
public:
    void showExportDialog(const std::shared_ptr<QKFolvaraLibrary> &, QObject *window,
                          std::function<void(bool)> done) override
    {
        // Both lists grow together: the window and the callback of one request have the same
        // index.
        windows.append(window);
        dialogs.append(std::move(done));
    }
    void showSavePanel(QObject *, const QStringList &, bool, const QString &,
                       std::function<void(const QUrl &)> done) override
    {
        panels.append(std::move(done));
    }
    QList<QObject *> windows;
    QList<std::function<void(bool)>> dialogs;
    QList<std::function<void(const QUrl &)>> panels;
};

// Gives null until the widget appears, which makes it fit for polling. A closed panel of the same
// name may still exist, so being visible is part of the match.
QWidget *visibleTopLevel(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Reads the text with the pdftotext tool, "-" sending it to the standard output. If the tool is
// missing or fails the result is empty, and the caller's check for a text fails.
QString pdfText(const QString &path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Only the standard output is read, so a file that is missing or not yet complete gives no page
// size and the caller can go on polling.
QString pdfInfo(const QString &path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {path});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

TEST(WebHost, DashboardActionsByButtonAndMenu)
{
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    f.showNode(f.node(QStringLiteral("journal/2025/3")));
    f.list.setSelectionIndexes({0, 2});
    // Taken after the selection, so it holds two uids, not those of the whole list.
    const QStringList active = f.uidsOf(f.list.activeRecords());
    f.show();
    ASSERT_TRUE(waitInPage(f.page(),
                           QStringLiteral("document.querySelector('.dash-count')"
                                          " && document.querySelector('.dash-count')"
                                          ".textContent === '2'")));

    // Export by its button: the dialog on the dashboard's window, for the active documents.
    const auto ui = std::make_shared<RecordingExport>();
    // The export's user interface is shared by the whole program, so it is set for this step only
    // and cleared again below.
    exportUserInterface().set(ui);
    f.dashboard->view()->findChild<QAbstractButton *>(QStringLiteral("dashboardExport"))->click();
    ASSERT_EQ(ui->dialogs.size(), 1);
    EXPECT_EQ(ui->windows.first(), &f.window);
    exportUserInterface().set(nullptr);

    // Report through the window's command routing: the sheet lists the active documents.
    EXPECT_TRUE(f.dashboard->handlesCommand(QStringLiteral("doReport:")));
    f.dashboard->performCommand(QStringLiteral("doReport:"), nullptr);
    const auto report = QKReport::of(f.library);
    ASSERT_TRUE(report && report->reportController());
    SFPrintDocument &sheet = *report->reportController()->printDocument();
    // Called for its effect, with the result unused; the sheet's sections are read only after it
    // reports that it is completed.
    sheet.documentView();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return sheet.completed(); }));
    EXPECT_EQ(sheet.sections().first()->values.size(), active.size());
    // Closes the report before the next action puts its own panel up.
    report->reportController()->doCancel();

    // Save as PDF: the file holds the page's title.
    const QString target
        = testenv::makeTempFolder(QStringLiteral("pdf")) + QStringLiteral("/Dashboard.pdf");
    f.dashboard->doSaveDashboardAsPDF();
    QFileDialog *panel = nullptr;
    // The panel does not have to be there when the call returns, so the test polls for it.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] {
        panel = qobject_cast<QFileDialog *>(visibleTopLevel(QStringLiteral("dashboardPdfPanel")));
        return panel != nullptr;
    }));
    EXPECT_EQ(panel->findChild<QLineEdit *>()->text(), QStringLiteral("Dashboard.pdf"));
    panel->setDirectory(QFileInfo(target).absolutePath());
    // accept() is protected in QFileDialog; calling it by name still reaches it.
    QMetaObject::invokeMethod(panel, "accept");
    // A fresh QFileInfo on each round, as one object may cache the size. A missing file has size
    // 0, so this waits for content and not just for a name.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return QFileInfo(target).size() > 0; }));
    EXPECT_TRUE(pdfText(target).contains(QStringLiteral("2 documents selected")))
        << "the page's title, partly selected";

    // A PDF that cannot be saved says so.
    AlertRecorderScope alerts;
    f.dashboard->doSaveDashboardAsPDF();
    ASSERT_TRUE(dbtest::waitOnMainThread([&] {
        panel = qobject_cast<QFileDialog *>(visibleTopLevel(QStringLiteral("dashboardPdfPanel")));
        return panel != nullptr;
    }));
    // A folder of the system's process information, where no file can be created.
    panel->setDirectory(QStringLiteral("/proc/1"));
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !alerts->alerts.isEmpty(); }));
    // The recorded alert has its title before the bar; what follows the bar is not compared.
    EXPECT_TRUE(alerts->alerts.first().startsWith(QStringLiteral("The PDF could not be saved.|")));

    // Print: A4 pages.
    const QString printed
        = testenv::makeTempFolder(QStringLiteral("print")) + QStringLiteral("/p.pdf");
    f.dashboard->performCommand(QStringLiteral("doPrintDashboard:"), nullptr);
    QPrintDialog *dialog = nullptr;
    ASSERT_TRUE(dbtest::waitOnMainThread([&] {
        dialog = f.window.findChild<QPrintDialog *>(QStringLiteral("dashboardPrintDialog"));
        return dialog && dialog->isVisible();
    }));
    // The output goes into a file, so no real printer is needed. Both settings have to be made
    // before the dialog is accepted, since that starts the printing.
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(printed);
    dialog->done(QDialog::Accepted);
    // The page size is reported only once the file can be read as a PDF, so this also waits for
    // the writing to end.
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return pdfInfo(printed).contains(QStringLiteral("Page size:")); }));
    EXPECT_TRUE(pdfInfo(printed).contains(QStringLiteral("pts (A4)")))
        << pdfInfo(printed).toStdString();

    // The net switch is the device's own setting of the library.
    auto *net = f.dashboard->view()->findChild<QAbstractButton *>(QStringLiteral("dashboardNet"));
    ASSERT_TRUE(net);
    net->click();
    // The setting is looked up in the record kept under this device's id, then compared with what
    // the dashboard itself reports. The second click puts it back.
    EXPECT_TRUE(vqGetRecord<LocalSchema>(f.library->mainContext().get(), vqDeviceId())
                    ->lDashboardAmountsNet());
    EXPECT_TRUE(f.dashboard->dashboardAmountsNet());
    net->click();
    EXPECT_FALSE(f.dashboard->dashboardAmountsNet());

    // Tab reaches the buttons.
    QApplication::setActiveWindow(&f.window);
    auto *exportButton
        = f.dashboard->view()->findChild<QAbstractButton *>(QStringLiteral("dashboardExport"));
    exportButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(exportButton, Qt::Key_Tab);
    // Asks the window for its focus widget rather than the application, which works even if the
    // window did not become the active one.
    ASSERT_TRUE(f.window.focusWidget());
    EXPECT_EQ(f.window.focusWidget()->objectName(), QStringLiteral("dashboardReport"));

    // A narrow pane puts the buttons on more lines; none is squeezed below its text.
    f.window.resize(260, f.window.height());
    auto *row = f.dashboard->view()->findChild<QWidget *>(QStringLiteral("dashboardButtons"));
    ASSERT_TRUE(row);
    QTest::qWait(100);
    // Adds up the widths the visible buttons ask for, without any spacing. A row narrower than
    // even this sum cannot hold them on one line.
    int oneLine = 0;
    for (auto *button : row->findChildren<QAbstractButton *>())
        oneLine += button->isVisible() ? button->sizeHint().width() : 0;
    ASSERT_LT(row->width(), oneLine); // too narrow for one line
    for (auto *button : row->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        EXPECT_GE(button->width(), button->sizeHint().width())
            << button->objectName().toStdString();
        EXPECT_TRUE(row->rect().contains(button->geometry())) << button->objectName().toStdString();
    }
}

namespace {

// A desktop entry for the tax application whose program notes the files it is given.
struct FakeTaxApplication
{
    // XDG_DATA_HOME must be set, or the path would begin at the root folder. Applications are
    // looked up in this folder's desktop entries.
    QString folder
        = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
    QString record = folder + QStringLiteral("/tax-opened.txt");

    FakeTaxApplication()
    {
        QDir().mkpath(folder);
        const QString script = folder + QStringLiteral("/tax.sh");
        QFile program(script);
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        // The script appends one line for each argument, so the record grows over several launches
        // and its number of lines is the number of files handed over. The quotes keep a path with
        // blanks in one piece.
        program.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + record.toUtf8()
                      + "\"; done\n");
        // Closed before anything can start it: the text must be on disk, and Linux refuses to run
        // a file that is still open for writing.
        program.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The file's name without .desktop is the id stored in the defaults below; the two must
        // agree.
        QFile entry(folder + QStringLiteral("/org.example.TaxApp.desktop"));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        // %F is replaced by the files to open, each as an argument of its own.
        entry.write("[Desktop Entry]\nType=Application\nName=Tax\nExec=" + script.toUtf8()
                    + " %F\n");
        platform::UserDefaults::standard().set(TaxHandOff::desktopIdKey,
                                               QStringLiteral("org.example.TaxApp"));
    }
    // Takes back only the setting; the files in the folder stay.
    ~FakeTaxApplication()
    {
        platform::UserDefaults::standard().removeObject(TaxHandOff::desktopIdKey);
    }

    // Empty while there is no record, which means that the program has not run yet.
    QStringList opened() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

} // namespace

TEST(WebHost, DashboardTaxHandOffAfterTheDisclaimer)
{
    // Set up before the dashboard's view is built, because whether the tax button shows depends on
    // the application being found.
    FakeTaxApplication taxApp;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // An acceptance left by an earlier test would suppress the question this test is about.
    defaults.removeObject(TaxHandOff::acceptedKey);
    defaults.removeObject(TaxHandOff::acceptedTermKey);
    AlertRecorderScope presenter;

    DashboardFixture f;
    ASSERT_TRUE(f.library);
    f.showNode(f.node(QStringLiteral("journal/2025/3")));
    f.dashboard->view();
    ASSERT_TRUE(f.dashboard->taxButton());
    // isHidden() and not isVisible(): the window is not shown in this test, so no button in it
    // would count as visible.
    EXPECT_FALSE(f.dashboard->taxButton()->isHidden()) << "the tax application is installed";

    // Declined: nothing is handed over, and the next time asks again.
    presenter->choice = 1;
    // Choice 1 declines and choice 0, used further down, accepts.
    f.dashboard->performCommand(QStringLiteral("doTax:"), nullptr);
    EXPECT_FALSE(TaxHandOff::disclaimerAccepted());
    // The application would run as a process of its own, so an empty record means something only
    // after a pause.
    QTest::qWait(300);
    EXPECT_TRUE(taxApp.opened().isEmpty());

    // Accepted: the term is kept and the application gets the file of the active documents.
    presenter->choice = 0;
    f.dashboard->performCommand(QStringLiteral("doTax:"), nullptr);
    // The recorder counts from the start of the test: one question declined, one accepted.
    EXPECT_EQ(presenter->questions.filter(QStringLiteral("choose:")).size(), 2);
    EXPECT_TRUE(TaxHandOff::disclaimerAccepted());
    // What is stored is the wording of the chosen answer, not just the fact that it was accepted.
    EXPECT_EQ(defaults.string(TaxHandOff::acceptedTermKey), presenter->chosenText);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !taxApp.opened().isEmpty(); }));
    const QString handed = taxApp.opened().first();
    EXPECT_TRUE(handed.endsWith(QStringLiteral(".steuerimport")));
    QFile file(handed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QVariantMap ustva
        = platform::propertyListFromData(file.readAll()).toMap().value("UStVA").toMap();
    // Month and year come from the node shown, journal/2025/3, and are written as text.
    EXPECT_EQ(ustva.value("Voranmeldungszeitraum"), "3");
    EXPECT_EQ(ustva.value("Veranlagungsjahr"), "2025");
    EXPECT_TRUE(ustva.value("Kennziffern").toMap().contains("66"));

    // Once accepted, no disclaimer again.
    f.dashboard->doTax();
    EXPECT_EQ(presenter->questions.filter(QStringLiteral("choose:")).size(), 2);
    // The second file adds one line to the record, so the first hand-off is not repeated.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return taxApp.opened().size() == 2; }));

    // A file that cannot be written is shown, and the application gets nothing.
    // The private temporary folders' parent made a file: no folder can be made there.
    const QString folder = QFileInfo(QFileInfo(handed).absolutePath()).absolutePath();
    // Takes the files handed over before with it; they have been read by now.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.dashboard->doTax();
    // The alert is raised within the call, so no wait is needed, and it is the first one in this
    // test.
    ASSERT_EQ(presenter->alerts.size(), 1);
    EXPECT_TRUE(presenter->alerts.first().startsWith(
        QStringLiteral("The file for the tax application could not be written.|")));
    QTest::qWait(300);
    EXPECT_EQ(taxApp.opened().size(), 2);
    // Makes room again for the folders that later hand-offs need.
    QFile::remove(folder);
}

TEST(WebHost, DashboardWithoutTheTaxApplicationOffersItsHomepage)
{
    // No desktop entry has this id, and it is set before the view is built, so the button starts
    // hidden.
    platform::UserDefaults::standard().set(TaxHandOff::desktopIdKey,
                                           QStringLiteral("org.example.NotInstalled"));
    AlertRecorderScope presenter;
    presenter->confirmAnswer = true;
    UrlRecorder browser;
    DashboardFixture f;
    ASSERT_TRUE(f.library);
    f.dashboard->view();
    EXPECT_TRUE(f.dashboard->taxButton()->isHidden());
    // The command still works with its button hidden: it asks once, is told yes, and the page to
    // open lands in the recorder.
    f.dashboard->doTax();
    // The whole list is compared, so this also shows that the disclaimer is not asked when there
    // is no application to hand a file to.
    EXPECT_EQ(presenter->questions, QStringList {QStringLiteral("confirm:VAT-Tax")});
    ASSERT_EQ(browser.opened.size(), 1);
    // Only the ref parameter is checked, not the rest of the link.
    EXPECT_EQ(QUrlQuery(browser.opened.first()).queryItemValue(QStringLiteral("ref")),
              QStringLiteral("folvara"));
    platform::UserDefaults::standard().removeObject(TaxHandOff::desktopIdKey);
}
