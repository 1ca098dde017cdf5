// One document seen in every view that shows its date and its money: the list's row, the
// table, the info panel, the dashboard beside the list and the history web view. Each reads the
// date and the amount in the same style for the user's locale.
#include "Cocoa/qk-transformers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Sync/sync-manager.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/locale-currency.h"
#include "Libs/Extensions/uid.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-document-table-model.h"
#include "Lists/Views/qk-document-table-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Foundation/date-format.h"
#include "SidebarRight/Props/Views/date-text-field.h"
#include "SidebarRight/Props/Views/info-date.h"
#include "SidebarRight/Props/Views/qk-info-gross.h"
#include "Tree/qk-tree-factory.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"
#include "Web/Vue/History/qk-history-web-view-controller.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "support/decimal-literal.h"
#include "support/locale-scope.h"
#include "web-page-support.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using testsupport::dec;
using webtest::evaluate;
using webtest::waitInPage;

// A paint device that keeps the texts painted on it, to read what a delegate draws.
class TextRecorder : public QPaintDevice
{
public:
    // QPainter draws through the engine returned here, so the texts gather in m_engine and texts()
    // reads them back from it.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    // QPainter asks these values before it draws. The device claims to be 2000 by 2000 at 96 dpi
    // with a pixel ratio of 1, which keeps the recorded texts independent of the screen the test
    // runs on.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this metric as the pixel ratio multiplied by devicePixelRatioFScale(), so
            // the bare scale stands for a ratio of 1 and agrees with PdmDevicePixelRatio. A plain
            // 1 here would be read as a ratio close to zero.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    // Claims AllFeatures so that QPainter hands its drawing over instead of emulating missing
    // features. Text arrives in drawTextItem() and is kept; paths, polygons and pixmaps are
    // dropped.
    class Engine final : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(AllFeatures) { }
        // QPainter::begin() fails when the engine's begin() returns false, so this must be true
        // although there is nothing to prepare.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            // One entry is added for each text item, in painting order. A string that Qt splits
            // into several items would give several entries.
            texts.append(item.text());
        }
        void drawPath(const QPainterPath &) override { }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        Type type() const override { return User; }
        QStringList texts;
    };
    // Mutable because paintEngine() is const in the base class but must return a non-const engine,
    // which changes as it records.
    mutable Engine m_engine;
};

// A library window's list pane of one kind, listing every active document.
template<class List>
struct ListWindow
{
    QKFolvaraWindow window;
    List *list;

    // The controller is held by a raw pointer and given back with release() in the destructor. The
    // node is set last, once the window is exposed, so the rows are loaded into a list that
    // already has its size on the screen.
    explicit ListWindow(const std::shared_ptr<QKFolvaraLibrary> &library) : list(new List(library))
    {
        window.setCentralWidget(list->view());
        window.resize(1280, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        list->setNode(QKTreeFactory::makeAllNode());
    }
    ~ListWindow()
    {
        // A destructor's body runs before the members are destroyed, so the list is shut down and
        // released while the window that holds its view still exists. performDeinit() must come
        // before release(), after which the pointer may not be used.
        list->performDeinit();
        list->release();
    }
};

// The texts the list's row delegate paints for its first row.
QStringList paintedRow(QKDocumentListViewController &list)
{
    // Runs the table's own delegate by hand against the recorder, outside the normal paint event.
    // The list must have at least one row, or the index below is invalid; the caller asserts the
    // row count first.
    QKTableView *table = list.tableView();
    const QModelIndex index = table->model()->index(0, 0);
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    // The row keeps its real size but moves to the recorder's origin. Using the true width matters
    // because a delegate lays out its text within this rectangle.
    option.rect = QRect(QPoint(0, 0), table->visualRect(index).size());
    option.widget = table;
    TextRecorder device;
    QPainter painter(&device);
    table->itemDelegateForIndex(index)->paint(&painter, option, index);
    painter.end();
    return device.texts();
}

QString tableCell(QKDocumentTableViewController &table, const QString &id)
{
    // The column is looked up by id, so the test does not depend on the order of the columns. An
    // id that is not found gives an empty string, which equals none of the expected texts and so
    // fails the comparison.
    const auto columns = QKDocumentTableModel::columns();
    for (int column = 0; column < columns.size(); ++column) {
        if (columns.at(column).id == id)
            return table.tableModel()->index(0, column).data(Qt::DisplayRole).toString();
    }
    return QString();
}

// A web view alone in a window.
struct WebWindow
{
    // Adding the view to the layout makes it a child of this window, and a QWidget deletes its
    // children when it is destroyed. The tests therefore release the view's controller while the
    // window is still alive.
    QWidget window;
    explicit WebWindow(QWidget *view)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(900, 700);
        window.show();
    }
};

} // namespace

TEST(WebHost, OneDocumentReadsTheSameDateAndMoneyInEveryView)
{
    libtest::Shell shell;
    const auto library = shell.openReady(libtest::makeLibraryFolder());
    ASSERT_TRUE(library);
    // The library's currency is the document's own, so one expected text can serve for the
    // document's amount and for the dashboard's total.
    library->settingsShare()->setSCurrency(QStringLiteral("EUR"));
    const QString uid = vqUUID();
    const auto record = library->mainContext()->insertNewObject(u"DocumentSchema");
    record->setValue(u"uid", uid);
    record->setValue(u"title", QStringLiteral("Hotel Berlin"));
    record->setValue(u"currencyCode", QStringLiteral("EUR"));
    // Five digits before the point bring out the grouping sign as well as the decimal sign:
    // 10,083.85 in en_US, 10.083,85 in de_DE.
    record->setValue(u"gross", QVariant::fromValue(dec("10083.85")));
    // The 25th cannot be taken for a month, so a swapped order of day and month shows. January has
    // one digit, which shows the padding: 1/25/25 against 25.01.25.
    record->setValue(u"date", QDate(2025, 1, 25).startOfDay());
    library->saveDocument();
    // The writes must have finished before the document is read back and its history is asked for.
    library->syncManager()->waitForWrites();
    const auto document = vqGetRecord<DocumentSchema>(library->mainContext().get(), uid);
    ASSERT_TRUE(document);

    struct Case
    {
        const char *locale;
        QString date;
        QString amount; // the amount alone, as the fields that show the currency apart write it
        QString money; // with its currency
    };
    const Case cases[] = {
        {"C", "1/25/25", "10,083.85", "EUR\u00A010,083.85"},
        {"en_US", "1/25/25", "10,083.85", "EUR\u00A010,083.85"},
        {"de_DE", "25.01.25", "10.083,85", "EUR\u00A010.083,85"},
        {"fr_FR", "25/01/2025", "10\u202F083,85", "EUR\u00A010\u202F083,85"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // Declared before the views, so they are created under this locale and, as locals are
        // destroyed in reverse order, are gone before the scope ends.
        testsupport::LocaleScope scope {QLocale(QString::fromLatin1(c.locale))};

        ListWindow<QKDocumentListViewController> list(library);
        ASSERT_EQ(list.list->tableView()->model()->rowCount(), 1);
        const QStringList row = paintedRow(*list.list);
        // QStringList::contains() compares whole entries, so the date must have been painted as a
        // text of its own and not inside a longer one.
        EXPECT_TRUE(row.contains(c.date)) << row.join(u'|').toStdString();
        EXPECT_TRUE(row.contains(c.money)) << row.join(u'|').toStdString();

        ListWindow<QKDocumentTableViewController> table(library);
        EXPECT_EQ(tableCell(*table.list, QStringLiteral("date")), c.date);
        // The table cell is expected to hold the bare amount, while the list's row above carries
        // the currency too.
        EXPECT_EQ(tableCell(*table.list, QStringLiteral("gross")), c.amount);

        QWidget panel;
        panel.setLayout(new QVBoxLayout);
        auto *date = new InfoDate(library);
        auto *gross = new QKInfoGross(library);
        // The element type is spelled out because the two pointers have different types, from
        // which a braced list cannot deduce a common one.
        for (QKInfoField *field : std::initializer_list<QKInfoField *> {date, gross}) {
            panel.layout()->addWidget(field->view());
            // A QVariant keeps the exact type it is made with, so the document is wrapped as the
            // base pointer type, not as a DocumentSchema pointer.
            field->setRepresentedObject(QVariant::fromValue<platform::ManagedObjectPtr>(document));
        }
        panel.show();
        EXPECT_EQ(date->dateTextField()->text(), c.date);
        EXPECT_EQ(gross->grossTextField()->text(), c.amount);
        date->release();
        gross->release();

        auto *dashboard = new QKDashboardVue(library);
        // The dashboard works on the list's own array controller, so the list must stay alive
        // until the controller is taken away again below.
        dashboard->setArrayController(list.list->arrayController());
        {
            WebWindow shown(dashboard->view());
            QWebEnginePage *page = dashboard->webView()->page();
            const QString total = QStringLiteral("document.querySelector('.card-gross .total')");
            // Waits on data-cents, which has no locale: 10083.85 is 1008385 cents. The total's
            // first half guards against null while the element is not there yet, and only after
            // the sum is right does the formatted text count.
            const bool summed = waitInPage(page,
                                           total + QStringLiteral(" && ") + total
                                               + QStringLiteral(".dataset.cents === '1008385'"));
            EXPECT_TRUE(summed);
            // Without the awaited total its element may be missing, and reading textContent from
            // it would only add a second, misleading failure.
            if (summed) {
                EXPECT_EQ(evaluate(page, total + QStringLiteral(".textContent")).toString(),
                          c.money);
            }
            // The shared array controller is detached first, then the dashboard is cleaned up and
            // released, all while the window with its view exists.
            dashboard->setArrayController(nullptr);
            dashboard->performCleanup();
            dashboard->release();
        }

        auto *history = new QKHistoryWebViewController(library);
        history->view();
        history->setCurrentDocument(document);
        // The page is not shown yet. The event waits in the bridge's queue until the page reports
        // that it is ready.
        history->emitCurrentHistory();
        {
            WebWindow shown(history->view());
            QWebEnginePage *page = history->webView()->page();
            EXPECT_TRUE(waitInPage(page, QStringLiteral("document.querySelector('.change dt')")));
            // Maps each field's data-key to the text beside it. If a key occurs in several
            // changes, the last one on the page wins. trim() cuts only the ends, so the no-break
            // spaces inside an amount survive for the comparison.
            const QVariantMap fields
                = evaluate(page,
                           QStringLiteral("Object.fromEntries([...document."
                                          "querySelectorAll('.change dt')].map("
                                          "(dt) => [dt.dataset.key, dt."
                                          "nextElementSibling.textContent."
                                          "trim()]))"))
                      .toMap();
            EXPECT_EQ(fields.value(QStringLiteral("date")).toString(), c.date);
            EXPECT_EQ(fields.value(QStringLiteral("gross")).toString(), c.money);
            // The moment of the change as the widgets write a date with its time.
            const QVariantList moment
                = evaluate(page,
                           QStringLiteral("(() => { const t = document.querySelector("
                                          "'.change time'); return [t.dateTime,"
                                          " t.textContent]; })()"))
                      .toList();
            // Both entries are read by position below, so a missing one must stop the test here.
            ASSERT_EQ(moment.size(), 2);
            // The time of the change is taken from the element's machine-readable attribute, so
            // the test need not know when the save happened. The visible text is then compared
            // with the same moment formatted by the program.
            const QDateTime changed
                = QDateTime::fromString(moment.at(0).toString(), Qt::ISODateWithMs);
            ASSERT_TRUE(changed.isValid()) << moment.at(0).toString().toStdString();
            EXPECT_EQ(moment.at(1).toString(), platform::formatShortDateTime(changed));
            history->release();
        }
    }
}

// Amounts with more places than they show round in the page as the widgets' amount formatter
// rounds them, half to even on the exact decimal, never on a binary fraction.
TEST(WebHost, HistoryRoundsAmountsAsTheWidgetsDo)
{
    libtest::Shell shell;
    const auto library = shell.openReady(libtest::makeLibraryFolder());
    ASSERT_TRUE(library);
    const QString uid = vqUUID();
    const auto record = library->mainContext()->insertNewObject(u"DocumentSchema");
    record->setValue(u"uid", uid);
    record->setValue(u"currencyCode", QStringLiteral("EUR"));
    // 2.675 has no exact binary form (2.67499…); 0.125 is a tie.
    record->setValue(u"gross", QVariant::fromValue(dec("2.675")));
    // The two values tell the ways of rounding apart. Half to even turns 2.675 into 2.68, as 7 is
    // odd, where the binary fraction would give 2.67; it turns 0.125 into 0.12, as 2 is even,
    // where half up would give 0.13.
    record->setValue(u"tax", QVariant::fromValue(dec("0.125")));
    library->saveDocument();
    library->syncManager()->waitForWrites();
    const auto document = vqGetRecord<DocumentSchema>(library->mainContext().get(), uid);
    ASSERT_TRUE(document);

    auto *history = new QKHistoryWebViewController(library);
    history->view();
    history->setCurrentDocument(document);
    history->emitCurrentHistory();
    WebWindow shown(history->view());
    QWebEnginePage *page = history->webView()->page();
    EXPECT_TRUE(waitInPage(page, QStringLiteral("document.querySelector('.change dt')")));
    const QVariantMap fields
        = evaluate(page,
                   QStringLiteral("Object.fromEntries([...document.querySelectorAll("
                                  "'.change dt')].map((dt) => [dt.dataset.key,"
                                  " dt.nextElementSibling.textContent.trim()]))"))
              .toMap();
    for (const char *key : {"gross", "tax"}) {
        SCOPED_TRACE(key);
        // The expected text comes from the widgets' own formatter, fed with the exact decimal read
        // back from the document.
        const QString widgets
            = vqMoneyText(QKAmountTransformer::stringFromAmount(
                              document->value(QString::fromLatin1(key)).value<platform::Decimal>()),
                          QStringLiteral("EUR"));
        EXPECT_EQ(fields.value(QString::fromLatin1(key)).toString(), widgets);
    }
    // A fixed text as well, since the loop would also pass if page and widgets rounded wrongly in
    // the same way. No locale is set in this test, so it relies on the starting locale writing a
    // decimal point.
    EXPECT_EQ(fields.value(QStringLiteral("tax")).toString(), QStringLiteral("EUR\u00A00.12"));
    history->release();
}
