/*
 * Checks what the share menu offers, which files it hands over and how they reach a mail composer.
 * filesToShare turns the selection, or the whole list when nothing is selected, into URLs of
 * temporary copies, and sendByEmail takes such URLs. The two are tested apart: the mail test uses
 * made-up paths and a script of its own in place of the composer.
 */
#include "Database/Schema/document-schema.h"
#include "Lists/document-share.h"
#include "list-actions-test-support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;
using exporttest::pdfOfPages;

TEST(DocumentShare, TheApplicationsOwnFourItemsComeFirst)
{
    QStringList commands;
    for (const QKDocumentShare::OwnItem &item : QKDocumentShare::ownItems())
        commands.append(item.command);
    // Compares the order as well as the content, since the items are shown in the sequence
    // returned.
    EXPECT_EQ(commands,
              (QStringList {"doExport:", "doReport:", "doPrintDocuments:", "doPrintFormatted:"}));
}

TEST(DocumentShare, OnlyDocumentsWithFilesAreSharedAndTheirCopiesReused)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({DocumentSpec("Receipt", {}, pdfOfPages(1)),
                                         {"no file"},
                                         DocumentSpec("Invoice", {}, pdfOfPages(2))});
    // Nothing selected: all listed.
    const auto first = QKDocumentShare::filesToShare(fixture.host);
    ASSERT_TRUE(first);
    // The document without a file is left out and the others keep the order of the list.
    ASSERT_EQ(first->size(), 2);
    EXPECT_EQ(QFileInfo(first->at(0).toLocalFile()).fileName(), "Receipt.pdf");
    EXPECT_EQ(QFileInfo(first->at(1).toLocalFile()).fileName(), "Invoice.pdf");
    {
        // Changes the first copy, so a copy written anew for the second call would lack the mark.
        QFile marked(first->at(0).toLocalFile());
        ASSERT_TRUE(marked.open(QIODevice::Append));
        marked.write("%marked");
    }
    fixture.select({docs[0]});
    const auto second = QKDocumentShare::filesToShare(fixture.host);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, QList<QUrl> {first->at(0)});
    QFile reread(second->at(0).toLocalFile());
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    EXPECT_TRUE(reread.readAll().endsWith("%marked"));
    EXPECT_TRUE(fixture.host.informed.isEmpty());

    fixture.select({docs[1]});
    // With no file to share there is no result, and the user is told once. The earlier calls must
    // not have informed anyone.
    EXPECT_FALSE(QKDocumentShare::filesToShare(fixture.host));
    ASSERT_EQ(fixture.host.informed.size(), 1);
    EXPECT_TRUE(fixture.host.informed.first().startsWith("No documents to share|"));
}

TEST(DocumentShare, EmailAttachesEveryFileAsItsOwnArgument)
{
    // A mail composer of our own on the PATH, writing down what it was given.
    QTemporaryDir bin;
    const QString log = bin.filePath("arguments");
    QFile script(bin.filePath("xdg-email"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Writes one line per argument to a side file and renames it at the end, so the log appears
    // complete and is not read half written.
    script.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log
                  + ".part' && mv '" + log + ".part' '" + log + "'\n")
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's directory goes in front, so it is found before an installed composer.
    qputenv("PATH", bin.path().toUtf8() + ":" + path);

    const QList<QUrl> files {QUrl::fromLocalFile("/tmp/share/a b.pdf"),
                             QUrl::fromLocalFile("/tmp/share/--help.pdf"),
                             QUrl("https://x.org/c.pdf")};
    const bool started = QKDocumentShare::sendByEmail(files);
    // Restored before the assertion, which would leave the test early and pass the changed PATH on
    // to later tests.
    qputenv("PATH", path);
    ASSERT_TRUE(started);
    QFile written(log);
    // The composer runs as a process of its own, so its log may appear after sendByEmail has
    // returned.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return written.exists() && written.size() > 0; }));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The name with a space stays one argument, and the full path keeps --help.pdf from being read
    // as an option. The web URL is not attached.
    EXPECT_EQ(
        QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts),
        (QStringList {"--attach", "/tmp/share/a b.pdf", "--attach", "/tmp/share/--help.pdf"}));
    // Without a local file nothing is left to attach, so the call reports failure.
    EXPECT_FALSE(QKDocumentShare::sendByEmail({QUrl("https://x.org/c.pdf")}));
}
