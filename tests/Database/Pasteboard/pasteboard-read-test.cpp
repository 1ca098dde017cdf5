// What the pasteboard reader makes of the formats it knows, into a real library.
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Platform/Archive/property-list.h"
#include "pasteboard-test-support.h"
#include "support/log-capture.h"

#include <QDir>
#include <QFile>

using pasteboardtest::PasteboardFixture;

namespace {

// Returns its argument unchanged. It gives the nested braces in the case table the type
// QVariantMap, which the initializer could not settle clearly by itself.
QVariantMap transaction(const QVariantMap &values)
{
    return values;
}

// Builds the pasteboard content of a banking transfer: a binary property list with the rows under
// the key "transactions".
QByteArray bankingPlist(const QVariantList &transactions)
{
    return platform::dataFromPropertyList(
        QVariantMap {{QStringLiteral("transactions"), transactions}},
        platform::PropertyListFormat::binary);
}

class PasteboardRead : public PasteboardFixture
{
};

} // namespace

TEST(PasteboardBanking, TransactionsBecomeDocumentJSON)
{
    struct Case
    {
        const char *name;
        QVariantMap transaction;
        QString gross;
        // The sign of the amount ends up here, as gross is written without it: -12.5 becomes gross
        // "12.5" with isCredit false.
        bool isCredit;
        // Without a value the key has to be absent from the JSON, not present and empty. The same
        // holds for the category.
        std::optional<QString> contact;
        std::optional<QString> category;
    };
    // Whole numbers gain a fraction digit, so 100 becomes "100.0". Zero is no credit, which places
    // the limit strictly above 0. Of a category path the last part that is not empty counts:
    // "Household\Food\" gives "Food", and a path of two backslashes gives no category at all. The
    // last case guards against a double being written with its rounding tail, since 19.99 has no
    // exact binary form.
    const QList<Case> cases {
        {"debit without id and name", transaction({{QStringLiteral("amount"), -12.5}}),
         QStringLiteral("12.5"), false, std::nullopt, std::nullopt},
        {"whole credit",
         transaction({{QStringLiteral("amount"), qint64(100)},
                      {QStringLiteral("id"), qint64(4711)},
                      {QStringLiteral("name"), QStringLiteral("Bakery")}}),
         QStringLiteral("100.0"), true, QStringLiteral("Bakery"), std::nullopt},
        {"category path",
         transaction({{QStringLiteral("amount"), 3.1},
                      {QStringLiteral("category"), QStringLiteral("Household\\Food\\")}}),
         QStringLiteral("3.1"), true, std::nullopt, QStringLiteral("Food")},
        {"category of separators only",
         transaction({{QStringLiteral("amount"), 0.0},
                      {QStringLiteral("category"), QStringLiteral("\\\\")}}),
         QStringLiteral("0.0"), false, std::nullopt, std::nullopt},
        {"float precision", transaction({{QStringLiteral("amount"), 19.99}}),
         QStringLiteral("19.99"), true, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = PasteboardHelper::moneyMoneyTransactionJSON(c.transaction);
        ASSERT_TRUE(json);
        const QVariantMap amounts = json->value(QStringLiteral("amountsOriginal")).toMap();
        EXPECT_EQ(amounts.value(QStringLiteral("gross")).toString(), c.gross);
        EXPECT_EQ(json->value(QStringLiteral("isCredit")).toBool(), c.isCredit);
        EXPECT_TRUE(
            json->value(QStringLiteral("id")).toString().startsWith(QStringLiteral("MoneyMoney-")));
        // The prefix "MoneyMoney-" is 11 characters long, so something must follow it even where
        // the transaction has no id of its own, as in the first case.
        EXPECT_GT(json->value(QStringLiteral("id")).toString().size(), 11);
        EXPECT_EQ(json->value(QStringLiteral("tags")).toList(),
                  QVariantList {QStringLiteral("MoneyMoney")});
        EXPECT_EQ(json->contains(QStringLiteral("contact")), c.contact.has_value());
        if (c.contact) {
            EXPECT_EQ(json->value(QStringLiteral("contact")).toString(), *c.contact);
        }
        EXPECT_EQ(json->contains(QStringLiteral("category")), c.category.has_value());
        if (c.category) {
            EXPECT_EQ(json->value(QStringLiteral("category")).toString(), *c.category);
        }
    }
    // An id given as text is appended to the prefix, so the same transaction gets the same
    // document id each time it is converted.
    EXPECT_EQ(PasteboardHelper::moneyMoneyTransactionJSON(
                  {{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("amount"), 1.5}})
                  ->value(QStringLiteral("id")),
              QStringLiteral("MoneyMoney-7"));
    // Without a numeric amount there is nothing to import.
    EXPECT_FALSE(PasteboardHelper::moneyMoneyTransactionJSON(
        {{QStringLiteral("amount"), QStringLiteral("12")}}));
    // A bool converts to a number in QVariant, so this case shows that the type is checked and not
    // just whether a conversion works.
    EXPECT_FALSE(PasteboardHelper::moneyMoneyTransactionJSON({{QStringLiteral("amount"), true}}));
    EXPECT_FALSE(PasteboardHelper::moneyMoneyTransactionJSON({}));
}

TEST_F(PasteboardRead, BankingTransactionsArriveThroughTheJSONImport)
{
    QMimeData data;
    // The second row has no amount. It is left out, while the row before it is still imported.
    data.setData(
        PasteboardType::vqMoneyMoney,
        bankingPlist({QVariantMap {{QStringLiteral("amount"), -12.5},
                                   {QStringLiteral("purpose"), QStringLiteral("Lunch")},
                                   {QStringLiteral("currency"), QStringLiteral("EUR")}},
                      QVariantMap {{QStringLiteral("purpose"), QStringLiteral("No amount")}}}));
    // The result tells whether the pasteboard was taken. The documents themselves appear only
    // after the queue has run.
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, library));
    waitForQueue();
    const auto lunch = documentTitled(QStringLiteral("Lunch"));
    ASSERT_TRUE(lunch);
    EXPECT_EQ(lunch->gross(), platform::Decimal::fromString(u"12.5"));
    // The row carries no id, so the document's uid was made up behind the prefix.
    EXPECT_TRUE(lunch->uid()->startsWith(QStringLiteral("MoneyMoney-")));
    EXPECT_FALSE(lunch->vqContact());
    EXPECT_FALSE(documentTitled(QStringLiteral("No amount")));
    // After a paste that imports something, the sidebar moves to the recent documents, once for
    // the whole paste.
    EXPECT_EQ(selectedNodes, QStringList {QStringLiteral("filter/recent")});
}

TEST_F(PasteboardRead, BadBankingDataIsLoggedAndLosesNothing)
{
    LogCapture log;
    QMimeData wrongShape;
    // A valid property list, but with a list at the top where a dictionary is expected. It is
    // taken and logged and yields no documents, unlike the unreadable data further down, which is
    // refused.
    wrongShape.setData(PasteboardType::vqMoneyMoney,
                       platform::dataFromPropertyList(QVariantList {QStringLiteral("x")},
                                                      platform::PropertyListFormat::xml));
    EXPECT_TRUE(PasteboardHelper::shared().read(&wrongShape, library));
    EXPECT_EQ(log.messages(VqLogLevel_warning)
                  .filter(QStringLiteral("#paste Unexpected MoneyMoney pasteboard format: "))
                  .size(),
              1);

    QMimeData damaged;
    // Starts like a binary property list and then breaks off into nonsense. The explicit length is
    // 8 characters of header, 2 control bytes and 7 letters: 17.
    damaged.setData(PasteboardType::vqMoneyMoney, QByteArray("bplist00\x01\x02garbage", 17));
    EXPECT_FALSE(PasteboardHelper::shared().read(&damaged, library));
    EXPECT_EQ(log.messages(VqLogLevel_warning)
                  .filter(QStringLiteral("#paste Unreadable content of "))
                  .size(),
              1);
    // Waiting first makes the empty list meaningful, since a late import would have arrived by
    // then.
    waitForQueue();
    EXPECT_TRUE(documents().empty());
    EXPECT_EQ(library->libraryState(), LibraryState::ready);
}

TEST_F(PasteboardRead, AnotherLibrarysDocumentsAreImportedByTheirJSON)
{
    // Each item has an id and a title and nothing else, which is enough for an import.
    QVariantList items;
    for (const char *title : {"One", "Two", "Three"})
        items.append(
            QVariantMap {{QStringLiteral("id"), QStringLiteral("uid-%1").arg(QLatin1String(title))},
                         {QStringLiteral("title"), QString::fromLatin1(title)}});
    QMimeData data;
    data.setData(PasteboardType::vqFolvara3,
                 vqJSONData(QVariantMap {{QStringLiteral("id"), QStringLiteral("other-library")},
                                         {QStringLiteral("items"), items}}));
    // A second pasteboard item that the own type keeps from being read.
    data.setUrls({QUrl::fromLocalFile(QDir(files).filePath(QStringLiteral("ignored.pdf")))});
    // Holding the queue makes the count exact; otherwise an import could finish before it is
    // counted.
    holdImports();
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, library));
    // One operation for each JSON item and none for the URL.
    EXPECT_EQ(module().importQueue().operationCount(), 3);
    EXPECT_TRUE(queuedImports().empty());
    // The documents can only be looked up once the held operations have run.
    releaseImports();
    for (const char *title : {"One", "Two", "Three"}) {
        const auto document = documentTitled(QString::fromLatin1(title));
        ASSERT_TRUE(document) << title;
        EXPECT_EQ(document->uid(), QStringLiteral("uid-%1").arg(QLatin1String(title)));
    }
    // An own type of the wrong shape is taken, and imports nothing.
    QMimeData broken;
    // The id is a number and items is an object instead of a list.
    broken.setData(PasteboardType::vqFolvara3, "{\"id\": 7, \"items\": {}}");
    // The queue was released above, so it has to be held again for the count below to mean
    // anything.
    holdImports();
    EXPECT_TRUE(PasteboardHelper::shared().read(&broken, library));
    EXPECT_EQ(module().importQueue().operationCount(), 0);
}

TEST_F(PasteboardRead, UrlsOfAShownDocumentUpdateItWithTheFirstOnly)
{
    QMimeData data;
    const QUrl first = QUrl::fromLocalFile(QDir(files).filePath(QStringLiteral("a.pdf")));
    data.setUrls({first, QUrl::fromLocalFile(QDir(files).filePath(QStringLiteral("b.pdf")))});
    holdImports();
    // The third argument names the document on show. It comes back as the objectUID of the import,
    // so the file updates that document instead of making a new one.
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, library, QStringLiteral("shown-doc")));
    const auto imports = queuedImports();
    // b.pdf is dropped, because one document can take one file.
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0]->url, first);
    EXPECT_EQ(imports[0]->objectUID, QStringLiteral("shown-doc"));
    // Gives a delayed selection the chance to happen: updating the document on show must not move
    // the user to another place.
    QTest::qWait(10);
    EXPECT_TRUE(selectedNodes.isEmpty());
}

TEST_F(PasteboardRead, BrowserAndWebAddressesAreCollected)
{
    // What is offered and whether it is taken. The table looks at the answer of read and not at
    // the downloads that may follow.
    struct Case
    {
        const char *name;
        QString text;
        QList<QUrl> urls;
        bool taken;
    };
    const QList<Case> cases {
        {"browser drag",
         QStringLiteral("https://shop.example.com/invoice"),
         {QUrl(QStringLiteral("https://shop.example.com/invoice"))},
         true},
        {"web address alone", QString(), {QUrl(QStringLiteral("http://example.com/a.pdf"))}, true},
        {"ftp address", QString(), {QUrl(QStringLiteral("ftp://example.com/a.pdf"))}, false},
        {"address without host", QString(), {QUrl(QStringLiteral("https:///nohost"))}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        // Text is set for the browser case alone, so the others offer nothing but their URL.
        if (!c.text.isEmpty())
            data.setText(c.text);
        data.setUrls(c.urls);
        EXPECT_EQ(PasteboardHelper::shared().read(&data, library), c.taken);
    }
    // No library, or nothing on the pasteboard: nothing is taken.
    QMimeData empty;
    EXPECT_FALSE(PasteboardHelper::shared().read(&empty, library));
    QMimeData pdf;
    pdf.setData(QStringLiteral("application/pdf"), pasteboardtest::pdf(1));
    // The content is a good PDF, so the refusal comes from the missing library.
    EXPECT_FALSE(PasteboardHelper::shared().read(&pdf, nullptr));
}

TEST(PasteboardPromisedFiles, OnlyVisibleReadableFilesAreKept)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("promise"));
    // Writes a small mail file below the folder and returns its full path.
    const auto make = [&](const QString &relative) {
        const QString path = QDir(folder).filePath(relative);
        // Opening a file does not create its parent folders, which the path below .cache needs.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("From: a@example.com\r\n\r\nbody");
        return path;
    };
    const QString mail = make(QStringLiteral("message.eml"));
    // Hidden by its own name, while the next one has an ordinary name inside a hidden folder.
    const QString hidden = make(QStringLiteral(".hidden.eml"));
    const QString inHiddenFolder = make(QStringLiteral(".cache/inner.eml"));
    const QString unreadable = make(QStringLiteral("locked.eml"));
    // Takes away all permissions, so the file exists but cannot be opened by an ordinary user.
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    // A folder whose name looks like a mail file; the name alone must not let it through.
    QDir(folder).mkpath(QStringLiteral("sub.eml"));
    const QStringList kept = PasteboardHelper::filterPromisedFiles(
        {mail, hidden, inHiddenFolder, QDir(folder).filePath(QStringLiteral("sub.eml")),
         QDir(folder).filePath(QStringLiteral("missing.eml")), QString(), unreadable});
    // Permissions do not bind root, so the expected list is chosen by what this user can really
    // read. The kept files stay in the order given.
    const bool root = QFileInfo(unreadable).isReadable(); // root reads everything
    EXPECT_EQ(kept, root ? QStringList({mail, unreadable}) : QStringList({mail}));
    EXPECT_TRUE(PasteboardHelper::isVisiblePath(QStringLiteral("/")));
    // This path has exactly ten components, so the hidden one in second place is still seen. The
    // next path has twelve; counted back from the file, the last ten start at "2" and leave ".x"
    // out.
    EXPECT_FALSE(PasteboardHelper::isVisiblePath(QStringLiteral("/a/.b/c/d/e/f/g/h/i/file")));
    // Ten components at most are looked at.
    EXPECT_TRUE(PasteboardHelper::isVisiblePath(QStringLiteral("/.x/1/2/3/4/5/6/7/8/9/10/file")));

    // The folder exists on disk when the call returns, so the test removes it again at the end.
    const std::optional<QString> promiseFolder = PasteboardHelper::createFilePromiseFolder();
    ASSERT_TRUE(promiseFolder);
    EXPECT_TRUE(QFileInfo(*promiseFolder).isDir());
    EXPECT_TRUE(
        QFileInfo(*promiseFolder).fileName().startsWith(QStringLiteral("FolvaraFilePromise_")));
    QDir(*promiseFolder).removeRecursively();
}
