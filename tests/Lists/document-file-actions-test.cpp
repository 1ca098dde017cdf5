/*
 * Drives the list's file actions against a small library and checks what reaches the desktop.
 * Tests put documents into a ListLibrary, set the selection and call a static action with
 * fixture.host, through which the action finds selection, list and owner. UrlRecorder objects
 * collect the opened URLs of one scheme each and must exist before the action runs. Showing
 * sources goes to a file manager mock instead, and the export test looks at returned documents
 * without opening anything.
 */
#include "Database/Schema/document-schema.h"
#include "Lists/document-file-actions.h"
#include "list-actions-test-support.h"
#include "support/file-manager-mock.h"
#include "support/url-recorder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;
using exporttest::pdfOfPages;

TEST(DocumentFileActions, APdfOpenedTwiceReusesItsTemporaryCopy)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({DocumentSpec("Invoice", {}, pdfOfPages(2)), {"no file"}});
    fixture.select(docs);
    UrlRecorder desktop(QStringLiteral("file"));

    QKDocumentFileActions::openFiles(fixture.host);
    // Two documents are selected, but the one without a file contributes no URL.
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString copy = desktop.opened.first().toLocalFile();
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("Invoice.pdf"));
    // This comparison has to come before the mark below is appended, which makes the copy longer
    // than the stored file.
    EXPECT_EQ(QFile(copy).size(), docs[0]->vqAssetData()->size());
    // A changed copy shows that the second open hands out the first copy as it is.
    {
        // The inner scope closes the file, so the appended bytes are written before the second
        // open and the later read.
        QFile marked(copy);
        ASSERT_TRUE(marked.open(QIODevice::Append));
        marked.write("%marked");
    }
    QKDocumentFileActions::openFiles(fixture.host);
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened.at(1).toLocalFile(), copy);
    QFile reread(copy);
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    EXPECT_TRUE(reread.readAll().endsWith("%marked"));
}

TEST(DocumentFileActions, OriginalsThatTheDesktopWouldRunAreHandedOutAsBin)
{
    ListLibrary fixture;
    struct Case
    {
        QString type;
        QString extension;
    };
    // The stored bytes are the same in each case, so the differing suffix follows from the
    // recorded type alone. A type nobody knows ends up as bin too.
    const QList<Case> cases {
        {"image/png", "png"},
        {"application/x-desktop", "bin"},
        {"application/x-shellscript", "bin"},
        {"application/x-executable", "bin"},
        {"application/x-no-such-type", "bin"},
    };
    for (const Case &c : cases) {
        DocumentSpec spec("Scan", {}, pdfOfPages(1), QByteArray("[Desktop Entry]\nExec=true\n"));
        spec.originalType = c.type;
        const Documents docs = fixture.list({spec});
        fixture.select(docs);
        // A new recorder for each case starts empty, so the expected size stays 1.
        UrlRecorder desktop(QStringLiteral("file"));
        QKDocumentFileActions::openOriginalFiles(fixture.host);
        ASSERT_EQ(desktop.opened.size(), 1) << c.type.toStdString();
        EXPECT_EQ(QFileInfo(desktop.opened.first().toLocalFile()).suffix(), c.extension)
            << c.type.toStdString();
    }
}

TEST(DocumentFileActions, OnlyViewableSourcesAreOpened)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"script", {{"urlString", "javascript:alert(1)"}}},
                                         {"web", {{"urlString", "https://shop.example/1"}}},
                                         {"entry", {{"urlString", "smb://host/share/x.desktop"}}},
                                         {"none"}});
    fixture.select(docs);
    // One recorder per scheme also catches a URL that should have been held back: the script and
    // share lists must stay empty.
    UrlRecorder web(QStringLiteral("https"));
    UrlRecorder script(QStringLiteral("javascript"));
    UrlRecorder share(QStringLiteral("smb"));
    QKDocumentFileActions::openSources(fixture.host);
    EXPECT_EQ(web.opened, QList<QUrl> {QUrl("https://shop.example/1")});
    EXPECT_TRUE(script.opened.isEmpty());
    EXPECT_TRUE(share.opened.isEmpty());
}

TEST(SessionBusLists, FileSourcesAreShownInOneRequest)
{
    FileManagerMock fileManager;
    ASSERT_TRUE(fileManager.start());
    ListLibrary fixture;
    const Documents docs = fixture.list({{"a", {{"urlString", "file:///tmp/in/a.pdf"}}},
                                         {"web", {{"urlString", "https://shop.example/1"}}},
                                         {"b", {{"urlString", "file:///tmp/in/b.pdf"}}}});
    fixture.select(docs);
    QKDocumentFileActions::showSources(fixture.host);
    // The request arrives after the call has returned, so the test waits for it before comparing.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !fileManager.shown.isEmpty(); }));
    // One inner list stands for one request. Two separate requests would give two inner lists, and
    // the web source between the files is left out.
    const QList<QStringList> expected {{"file:///tmp/in/a.pdf", "file:///tmp/in/b.pdf"}};
    EXPECT_EQ(fileManager.shown, expected);
}

TEST(DocumentFileActions, ExportOffersTheSelectionElseTheListElseTheLibrary)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"a"}, {"b"}, {"c"}});
    const Documents extra = fixture.addDocuments(
        {{"trashed", {{"archived", true}}}, {"busy", {{"busy", true}}}, {"other"}});
    // Set after the extra documents were added, so the list holds a, b and c while the library
    // holds six documents.
    fixture.host.arranged = docs;

    fixture.select({docs[1]});
    EXPECT_EQ(QKDocumentFileActions::documentsForExport(fixture.host), Documents {docs[1]});
    fixture.select({});
    EXPECT_EQ(QKDocumentFileActions::documentsForExport(fixture.host), docs);
    // With neither selection nor list, the library is offered without its archived and busy
    // documents: four of the six remain.
    fixture.host.arranged.clear();
    const auto all = QKDocumentFileActions::documentsForExport(fixture.host);
    ASSERT_TRUE(all);
    QStringList titles;
    for (const auto &document : *all)
        titles.append(document->title().value_or(QString()));
    // Sorting keeps the order in which the library returns its documents out of the check.
    titles.sort();
    EXPECT_EQ(titles, (QStringList {"a", "b", "c", "other"}));

    // Without an owner there is no result at all, which differs from an empty list of documents.
    fixture.host.owner = nullptr;
    EXPECT_FALSE(QKDocumentFileActions::documentsForExport(fixture.host));
}
