// The library window of the web-app layout: the web application showing a library's
// documents, contacts, categories and tags.
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Store/managed-object-context.h"
#include "Web/Vue/App/Views/vue-view-controller.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "screenshot-registry.h"
#include "shot-library.h"
#include "web-shot-support.h"

#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <QWebEnginePage>

namespace {

// The library is filled once, on the first call, and shared by every picture of the web window.
// ShotLibrary skips the filling when the library does not open, and null is returned then.
std::shared_ptr<QKFolvaraLibrary> sampleLibrary()
{
    static screenshots::ShotLibrary<> shots([](const auto &library, auto &) {
        platform::ManagedObjectContext &moc = *library->mainContext();
        const QStringList contacts {
            QStringLiteral("Stadtwerke Nord"), QStringLiteral("Bürobedarf Krämer"),
            QStringLiteral("Café Lindenhof"), QStringLiteral("Hosting Partner AG")};
        const QStringList categories {QStringLiteral("Office"), QStringLiteral("Travel"),
                                      QStringLiteral("Utilities"), QStringLiteral("Software")};
        // The UID is the prefix and the first four characters of the title, such as "contact-Stad"
        // or "category-Offi". Titles added here must differ in those four characters, or two
        // records would share a UID.
        for (const QString &title : contacts)
            vqInsertRecord<ContactSchema>(moc, QStringLiteral("contact-") + title.left(4), title);
        for (const QString &title : categories)
            vqInsertRecord<CategorySchema>(moc, QStringLiteral("category-") + title.left(4), title);
        // No document below refers to these two tags; they are there for the application's list of
        // tags.
        vqInsertRecord<TagSchema>(moc, QStringLiteral("tag-tax"), QStringLiteral("Tax 2026"));
        vqInsertRecord<TagSchema>(moc, QStringLiteral("tag-check"), QStringLiteral("To check"));
        // The contact and category are positions in the two lists above: 0 and 2 mean "Stadtwerke
        // Nord" and "Utilities". Reordering those lists changes what the documents refer to, and a
        // position past their end is not allowed.
        const struct
        {
            const char *title;
            int contact;
            int category;
            const char *amount;
            int day;
            bool credit;
        } documents[] = {
            {"Electricity December", 0, 2, "142.80", 1, false},
            {"Printer paper and toner", 1, 0, "86.35", 3, false},
            {"Team lunch", 2, 1, "64.20", 5, false},
            {"Server rent Q4", 3, 3, "299.00", 8, false},
            {"Consulting invoice 2026-114", 3, 3, "2380.00", 10, true},
            {"Water and heating", 0, 2, "211.45", 12, false},
            {"Notebooks", 1, 0, "23.90", 15, false},
            {"Train to Hamburg", 2, 1, "118.60", 17, false},
            {"Domain renewal", 3, 3, "14.28", 19, false},
            {"Workshop fee", 2, 1, "950.00", 21, true},
        };
        for (const auto &entry : documents) {
            auto doc
                = vqInsertRecord<DocumentSchema>(moc, std::nullopt, QString::fromUtf8(entry.title));
            // Forms the UID by the same rule as the inserts above. The two must change together,
            // or the documents would point at records that do not exist.
            doc->setContact(QStringLiteral("contact-") + contacts.at(entry.contact).left(4));
            doc->setCategory(QStringLiteral("category-") + categories.at(entry.category).left(4));
            // The amounts are written as text and read into a decimal, so that 142.80 does not
            // pass through a binary floating-point number, which cannot hold it exactly.
            doc->setAmount(platform::Decimal::fromLeadingNumber(QString::fromLatin1(entry.amount)));
            // Noon UTC keeps the calendar day the same in zones up to twelve hours behind and less
            // than twelve ahead, so the table shows the same dates on most machines.
            doc->setDate(QDateTime(QDate(2026, 12, entry.day), QTime(12, 0), QTimeZone::utc()));
            doc->setCredit(entry.credit);
        }
        // One save after all the inserts, so the records reach the store together.
        moc.save();
    });
    return shots.library();
}

// Shows the real web application over the sample library. The window type matters: its destructor
// takes down the view and the controller while the web engine still runs.
const screenshots::Registration webappWindowShot {{
    QStringLiteral("webapp-window"),
    [] {
        auto window = std::make_unique<screenshots::WebShotWindow<VueViewController>>();
        window->setWindowTitle(QStringLiteral("Office"));
        window->controller = new VueViewController(sampleLibrary(), window.get());
        // As the central widget, the view is what the window's destructor takes out and deletes
        // first, ahead of the controller.
        window->setCentralWidget(window->controller->view());
        return window;
    },
    {QSize(1280, 800), QSize(800, 600), QSize(2560, 1440)},
    150,
    [](QWidget &window) {
        // The page is in once its table lists the documents.
        screenshots::waitForPage(
            window, QStringLiteral("document.querySelectorAll('tbody tr.doc').length > 0"));
    },
}};

} // namespace
