/*
 * Checks where opened paths, URLs and arguments go: to a library that opens, to an import into the
 * current library, to a question to the user, or nowhere. Most of it runs against import hooks
 * that record batches instead of importing; one test takes the hooks out and follows real files
 * into the database. An import comes after the opening that it depends on, so tests wait for the
 * library to be ready and then for the batches. The last test starts the program a second time and
 * routes the arguments it hands over.
 */
#include "App/single-instance.h"
#include "Database/CoreData/context-helpers.h"
#include "Platform/Foundation/operation-queue.h"
#include "app-test-support.h"
#include "support/log-capture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using apptest::AppFixture;

namespace {

class OpenRouting : public ::testing::Test, public AppFixture
{
protected:
    // A library open and ready, as the current library of an import.
    void openReady(const QString &name)
    {
        delegate->openFiles({library(name)});
        // A failure here leaves this helper only; the calling test goes on with its next line.
        ASSERT_TRUE(waitForReady(name));
    }
    // Lets queued main-loop work (the import after an opening) run.
    void settle() { QTest::qWait(50); }
};

TEST_F(OpenRouting, TwoLibrariesAndAPdfOpenTheSecondAndImportThePdfIntoIt)
{
    const QString a = library(QStringLiteral("A"));
    const QString b = library(QStringLiteral("B"));
    const QString pdf = file(QStringLiteral("invoice.pdf"));
    // Classifying opens nothing, so both libraries are counted here although just one of them will
    // be opened.
    const auto classified = delegate->classifyOpenedPaths({a, b, pdf});
    EXPECT_EQ(classified.libraries.size(), 2);
    EXPECT_TRUE(classified.display);

    delegate->openFiles({a, b, pdf});
    ASSERT_TRUE(waitForReady(QStringLiteral("B")));
    // The PDF waits for library B, so its batch turns up some time after the call.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !imports->batches.isEmpty(); }));
    EXPECT_EQ(openNames(), QStringList {QStringLiteral("B")});
    ASSERT_EQ(imports->batches.size(), 1);
    EXPECT_EQ(imports->batches[0].library, QStringLiteral("B"));
    EXPECT_EQ(imports->batches[0].names(), QStringList {QStringLiteral("invoice.pdf")});
    EXPECT_FALSE(imports->batches[0].request.deleteAfterImport);
}

TEST_F(OpenRouting, AnOwnSchemeUrlEndsItsBatchWhereverItStands)
{
    // With a library already current, another one opening by mistake would show as a changed name
    // below.
    openReady(QStringLiteral("Office"));
    const QUrl pdf = QUrl::fromLocalFile(file(QStringLiteral("a.pdf")));
    const QUrl other = QUrl::fromLocalFile(library(QStringLiteral("Other")));
    const QUrl link(QStringLiteral("folvara://import?content=JVBERi0xLjQK"));
    const QUrl support(QStringLiteral("folvara2://support?threadId=7"));
    // The own scheme URL stands in the middle, at the front and at the end. Two of the calls hold
    // the import link and give one batch each, the third holds the support link and gives none.
    const QList<QList<QUrl>> calls {{pdf, link, other}, {link, pdf}, {other, pdf, support}};
    for (const QList<QUrl> &urls : calls) {
        imports->batches.clear();
        delegate->openURLs(urls);
        // That something does not happen cannot be waited for, so the loop gets a fixed time to
        // run.
        settle();
        EXPECT_EQ(openNames(), QStringList {QStringLiteral("Office")});
        // The batch made by the link carries data and no URLs. A URL in it would mean that the PDF
        // of the same call had been imported as well.
        for (const auto &batch : std::as_const(imports->batches))
            EXPECT_TRUE(batch.request.urls.isEmpty()) << batch.names().join(u',').toStdString();
        EXPECT_EQ(imports->batches.size(), urls.contains(link) ? 1 : 0);
    }
    // A web address without an own scheme among them is no file: nothing opens.
    imports->batches.clear();
    delegate->openURLs({QUrl(QStringLiteral("https://example.com/a.pdf"))});
    settle();
    EXPECT_TRUE(imports->batches.isEmpty());
}

TEST(ImportLinkContent, DecodesUrlSafeBase64WithOrWithoutPadding)
{
    struct Case
    {
        const char *content;
        // Null stands for content that was refused, which differs from content that decodes to
        // zero bytes.
        std::optional<QByteArray> bytes;
    };
    // The bits of fb ff fe split into the four values 62, 63, 63, 62. These are the two places
    // where the URL-safe alphabet differs from the standard one, giving "-__-" and "+//+". The
    // length is passed explicitly because these are bytes, not text.
    const QByteArray binary("\xfb\xff\xfe", 3);
    // Four characters carry three bytes. A remainder of 2 or 3 characters still holds one or two
    // whole bytes, but a remainder of 1 holds just 6 bits, less than a byte, so no padding can
    // complete it.
    const Case cases[] = {
        {"JVBERg", QByteArray("%PDF")}, // 4k + 2: two "=" added
        {"JVBERi0", QByteArray("%PDF-")}, // 4k + 3: one "=" added
        {"JVBERi0x", QByteArray("%PDF-1")}, // 4k: unchanged
        {"JVBERg==", QByteArray("%PDF")}, // already padded
        {"-__-", binary}, // "-" and "_" stand for "+" and "/"
        {"+//+", binary}, // standard base64 passes unchanged
        {"JVBER", std::nullopt}, // 4k + 1 never decodes
        {"J", std::nullopt},
        {"JV*E", std::nullopt}, // not base64 at all
    };
    for (const Case &c : cases)
        EXPECT_EQ(QKAppDelegate::decodeImportContent(QString::fromLatin1(c.content)), c.bytes)
            << c.content;
}

TEST_F(OpenRouting, AnImportLinkImportsItsPdfOnlyWithTheUsersConsent)
{
    const QUrl link(QStringLiteral("folvara://import?content=JVBERi0xLjQK"));
    // No library open: nothing is asked and nothing opens for it.
    delegate->handleImportURL(link);
    EXPECT_TRUE(ui->linkQuestions.isEmpty());
    EXPECT_TRUE(openNames().isEmpty());

    openReady(QStringLiteral("Office"));
    // The user declines: the question names the library the PDF would go to, and nothing is
    // imported.
    ui->acceptLinks = false;
    delegate->handleImportURL(link);
    EXPECT_EQ(ui->linkQuestions, QStringList {QStringLiteral("Office")});
    EXPECT_TRUE(imports->batches.isEmpty());

    ui->acceptLinks = true;
    delegate->handleImportURL(link);
    // With consent the batch is there as soon as the call returns, so there is no wait.
    ASSERT_EQ(imports->batches.size(), 1);
    // The 12 characters of the link's content decode to these 9 bytes.
    EXPECT_EQ(imports->batches[0].request.data, QByteArray("%PDF-1.4\n"));
    EXPECT_EQ(imports->batches[0].request.uti, QStringLiteral("com.adobe.pdf"));
    EXPECT_TRUE(imports->batches[0].request.isManualMode);
}

TEST_F(OpenRouting, HandOverPackagesGiveTheirWebAddressesThenTheirFiles)
{
    // Builds a package folder and returns its URL. An empty plist leaves out Info.plist, and
    // without withFiles there is no Files folder.
    const auto package = [&](const QString &name, const QByteArray &plist, bool withFiles) {
        const QString path = folder + u'/' + name + QStringLiteral(".folvara-package");
        QDir().mkpath(path);
        if (!plist.isEmpty()) {
            QFile info(path + QStringLiteral("/Info.plist"));
            info.open(QIODevice::WriteOnly);
            info.write(plist);
        }
        if (withFiles) {
            QDir().mkpath(path + QStringLiteral("/Files"));
            QFile item(path + QStringLiteral("/Files/shared.pdf"));
            item.open(QIODevice::WriteOnly);
            item.write("%PDF");
        }
        return QUrl::fromLocalFile(path);
    };
    // Of the five addresses the two with http or https are kept, in their order here; the file,
    // javascript and ftp ones are dropped.
    const QByteArray plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>note</key><string>From the phone</string>
<key>urls</key><array>
<string>https://example.com/bill</string><string>file:///etc/passwd</string>
<string>javascript:alert(1)</string><string>http://example.org/x</string><string>ftp://h/f</string>
</array></dict></plist>)";
    struct Case
    {
        QUrl package;
        QStringList items;
        std::optional<QString> notes;
    };
    // The third package does have a file, but without Info.plist it gives neither items nor notes.
    const Case cases[] = {
        {package(QStringLiteral("full"), plist, true),
         {QStringLiteral("https://example.com/bill"), QStringLiteral("http://example.org/x"),
          QStringLiteral("shared.pdf")},
         QStringLiteral("From the phone")},
        {package(QStringLiteral("nofiles"), plist, false),
         {QStringLiteral("https://example.com/bill"), QStringLiteral("http://example.org/x")},
         QStringLiteral("From the phone")},
        {package(QStringLiteral("noinfo"), {}, true), {}, std::nullopt},
    };
    LogCapture log;
    for (const Case &c : cases) {
        // An output of the call, new for each row so that notes of the row before cannot pass for
        // its own.
        std::optional<QString> notes;
        QStringList items;
        // Files are compared by name, as their folder differs from run to run, and web addresses
        // in full.
        for (const QUrl &url : delegate->handlePackageImport(c.package, notes))
            items.append(url.isLocalFile() ? url.fileName() : url.toString());
        EXPECT_EQ(items, c.items) << c.package.toString().toStdString();
        EXPECT_EQ(notes, c.notes);
    }
    // One line in all, from the package without Info.plist; the two others log no failure.
    EXPECT_TRUE(
        log.messages(VqLogLevel_user).filter(QStringLiteral("Failed to import package from")).size()
        == 1);

    // Opened, a package is imported into the current library without bringing it forward.
    EXPECT_FALSE(delegate->classifyOpenedPaths({cases[0].package.toLocalFile()}).display);
    openReady(QStringLiteral("Office"));
    delegate->openFiles({cases[0].package.toLocalFile()});
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !imports->batches.isEmpty(); }));
    // Web addresses and files arrive together in one batch, in the same order as
    // handlePackageImport() gave them.
    EXPECT_EQ(imports->batches[0].names(), cases[0].items);
    EXPECT_EQ(imports->batches[0].request.notes, QStringLiteral("From the phone"));
}

TEST_F(OpenRouting, MovePrefixFilesAreRemovedAfterTheirOwnImportOnly)
{
    openReady(QStringLiteral("Office"));
    // The prefix of the file name alone marks this file for removal after its import.
    const QString moved = file(QStringLiteral("FolvaraMove-print.pdf"));
    const QString kept = file(QStringLiteral("scan.pdf"));
    EXPECT_FALSE(delegate->classifyOpenedPaths({moved}).display);
    EXPECT_TRUE(delegate->classifyOpenedPaths({kept}).display);

    // The moved file is named first but imported second. The removal flag belongs to a whole
    // request, so the two files cannot share a batch.
    delegate->openFiles({moved, kept});
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return imports->batches.size() == 2; }));
    EXPECT_EQ(imports->batches[0].names(), QStringList {QStringLiteral("scan.pdf")});
    EXPECT_FALSE(imports->batches[0].request.deleteAfterImport);
    EXPECT_EQ(imports->batches[1].names(), QStringList {QStringLiteral("FolvaraMove-print.pdf")});
    EXPECT_TRUE(imports->batches[1].request.deleteAfterImport);
}

TEST_F(OpenRouting, OpenedFilesBecomeDocumentsAndOnlyTheMovedOneIsRemoved)
{
    setAppImportHooks(nullptr); // the import module's own entry points
    openReady(QStringLiteral("Office"));
    // Real PDF bytes, since this time the files are actually imported.
    const QString moved = file(QStringLiteral("FolvaraMove-print.pdf"),
                               testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")));
    const QString kept = file(QStringLiteral("scan.pdf"),
                              testenv::fixtureBytes(QStringLiteral("pdf/annotated.pdf")));
    const auto library = current();
    delegate->openFiles({moved, kept});
    // The number of documents alone is not enough: an operation may still be at work when the
    // second one appears, so the queue has to be empty too.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] {
        return vqCount(*library->mainContext(), QStringLiteral("DocumentSchema"), std::nullopt) == 2
            && library->importQueue()->operationCount() == 0;
    }));
    // The moved file goes to the trash a moment after its import.
    EXPECT_TRUE(dbtest::waitOnMainThread([&] { return !QFileInfo::exists(moved); }));
    // Time for a wrong removal of the other file to happen, before its existence is checked.
    QTest::qWait(200);
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(OpenRouting, ASecondProcessHandsItsFilesToTheRunningOne)
{
    SingleInstance instance;
    // Has to listen before the second process starts, which otherwise would find nobody to hand
    // its files to.
    ASSERT_TRUE(instance.listen());
    // Connected before the start as well, so the signal cannot be missed.
    QSignalSpy received(&instance, &SingleInstance::argumentsReceived);
    const QString a = library(QStringLiteral("A"));
    const QString b = library(QStringLiteral("B"));
    file(QStringLiteral("receipt.pdf"));

    QProcess second;
    // The receipt is passed by its bare name, which means something only relative to this folder.
    second.setWorkingDirectory(folder);
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(QStringLiteral(FOLVARA_PROGRAM_PATH), {a, b, QStringLiteral("receipt.pdf")});
    // The wait runs the event loop, which this process needs to receive the arguments.
    ASSERT_TRUE(received.wait(30000));
    ASSERT_TRUE(second.waitForFinished(30000));
    // The second process ends by itself with success once it has handed over.
    EXPECT_EQ(second.exitCode(), 0);

    // The signal carries the arguments first and the sender's working folder second. The folder
    // goes along to openArguments(), so that the bare file name is looked up there and not in the
    // folder of this process.
    const QStringList arguments = received.at(0).at(0).toStringList();
    delegate->openArguments(arguments, received.at(0).at(1).toString());
    ASSERT_TRUE(waitForReady(QStringLiteral("B")));
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !imports->batches.isEmpty(); }));
    EXPECT_EQ(imports->batches[0].names(), QStringList {QStringLiteral("receipt.pdf")});

    // Without arguments the running application reopens: the library stays.
    delegate->openArguments({}, folder);
    EXPECT_EQ(openNames(), QStringList {QStringLiteral("B")});
}

} // namespace
