#include "Applescript/scripting-test-support.h"
#include "Javascript/text-pdf-writer.h"
#include "Libs/Extensions/json-reader.h"
#include "Platform/Files/file-io.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

// The `folvara` program run as a user runs it from a shell: a child process against a real
// library folder, with no program running (the command opens the library itself).

namespace {

const QString textPDF = QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/text.pdf");

QString fileIn(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The documents of the library by title, as the export command gives them.
QMap<QString, QVariantMap> documentsByTitle(const QString &library)
{
    const scripttest::ProgramRun run = scripttest::runFolvara({"export", "--library", library});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QMap<QString, QVariantMap> byTitle;
    for (const QVariant &item : vqJSONParse(run.out).toMap().value("items").toList())
        byTitle.insert(item.toMap().value("title").toString(), item.toMap());
    return byTitle;
}

} // namespace

// Every failure has its exit status and one line on standard error naming the item, and a
// failed command leaves standard output empty.
TEST(CommandLine, FailuresExitByKindWithOneLinePerItem)
{
    const QString library = libtest::makeLibraryFolder();
    const QString files = testenv::makeTempFolder();
    const QString missing = files + "/missing.pdf";
    const QString locked
        = fileIn(files, "locked.pdf",
                 platform::readFile(QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/user-password.pdf")));
    const struct
    {
        const char *name;
        QStringList arguments;
        int exitCode;
        QString onStderr;
    } cases[] = {
        {"missing file", {"import", missing}, 3, missing},
        {"missing file as path", {"import", "--type", "path", missing}, 3, missing},
        {"unknown type",
         {"import", "--type", "URL", textPDF},
         2,
         "Unknown import source type: URL"},
        {"standard input without type", {"import", "-"}, 2, "--type"},
        {"refused PDF", {"import", locked}, 4, "password"},
        {"invalid JSON", {"import", "--type", "json", "{\"title\": "}, 4, "Invalid JSON"},
        {"unknown entity", {"export", "SettingsSchema"}, 2, "Unknown entity: SettingsSchema"},
        {"unknown date attribute",
         {"export", "--date-type", "title", "--to", "2024-01-01"},
         2,
         "Unknown date attribute: title"},
        {"date that does not read", {"export", "--from", "notadate"}, 2, "notadate"},
        {"unknown option", {"export", "--bogus"}, 2, "--bogus"},
        {"no library",
         {"import", textPDF, "--library", files + "/none.folvara-space"},
         1,
         "none.folvara-space"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments = c.arguments;
        if (!arguments.contains("--library"))
            arguments << "--library" << library;
        const scripttest::ProgramRun run = scripttest::runFolvara(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        const QStringList lines = QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().contains(c.onStderr)) << run.err.toStdString();
    }
    EXPECT_TRUE(documentsByTitle(library).isEmpty());
}

// A file named on the command line is a file, relative to where the command runs, whatever
// its name looks like; the same document JSON reads from a file and from standard input, with
// its dates in the ISO 8601 forms people write.
TEST(CommandLine, PathsFilesAndStandardInput)
{
    const QString library = libtest::makeLibraryFolder();
    const QString folder = testenv::makeTempFolder();
    QFile::copy(textPDF, folder + "/receipt.pdf");
    scripttest::ProgramRun run
        = scripttest::runFolvara({"import", "receipt.pdf", "--library", library}, {}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    // Document dates are days: an instant with an offset falls on its local day.
    const QByteArray json = R"([
        {"title": "Day", "date": "2024-03-05"},
        {"title": "Zulu", "date": "2024-03-05T10:00:00Z"},
        {"title": "Offset", "date": "2024-03-05T23:30:00-05:00", "datePayment": "2024-03-06T08:30"}
    ])";
    run = scripttest::runFolvara({"import", "--type", "json", "-", "--library", library}, json);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString file = fileIn(folder, "more.json", R"({"title": "From file"})");
    run = scripttest::runFolvara({"import", "--type", "json", file, "--library", library});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QMap<QString, QVariantMap> documents = documentsByTitle(library);
    EXPECT_EQ(documents.size(), 5) << QStringList(documents.keys()).join(", ").toStdString();
    EXPECT_TRUE(documents.contains("From file"));
    // The PDF is the one document with a stored file.
    EXPECT_EQ(std::count_if(documents.begin(), documents.end(),
                            [](const QVariantMap &document) { return document.contains("asset"); }),
              1);
    // The document form writes local wall-clock time with a literal "Z".
    const auto dateOf = [&](const QString &title, const char *key = "date") {
        return documents.value(title).value(key).toString().toStdString();
    };
    EXPECT_EQ(dateOf("Day"), "2024-03-05T00:00:00.000Z");
    EXPECT_EQ(dateOf("Zulu"), "2024-03-05T00:00:00.000Z");
    const QDate offsetDay
        = QDateTime(QDate(2024, 3, 6), QTime(4, 30), Qt::UTC).toLocalTime().date();
    EXPECT_EQ(dateOf("Offset"), offsetDay.toString(Qt::ISODate).toStdString() + "T00:00:00.000Z");
    EXPECT_EQ(dateOf("Offset", "datePayment"), "2024-03-06T00:00:00.000Z");
}

// Several files and folders named in one command are one batch of one opening of the library;
// a missing one among them is reported and the others still come in.
TEST(CommandLine, SeveralFilesAndFoldersAreOneCommand)
{
    const QString library = libtest::makeLibraryFolder();
    const QString files = testenv::makeTempFolder();
    QDir().mkpath(files + "/folder");
    const auto receipt = [&](const QString &path, int number) {
        TextPdfPage page;
        page.lines = {{72, 72, 14, QStringLiteral("Receipt %1 office supplies").arg(number)}};
        fileIn(QFileInfo(path).path(), QFileInfo(path).fileName(),
               writeTextPdf({page}).value_or(QByteArray()));
    };
    receipt(files + "/one.pdf", 1);
    receipt(files + "/two.pdf", 2);
    receipt(files + "/folder/three.pdf", 3);
    receipt(files + "/folder/four.pdf", 4);
    receipt(files + "/five.pdf", 5);

    scripttest::ProgramRun run = scripttest::runFolvara(
        {"import", "one.pdf", "two.pdf", "folder", "--library", library}, {}, files);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(documentsByTitle(library).size(), 4);

    run = scripttest::runFolvara(
        {"import", "--type", "path", "missing.pdf", "five.pdf", "--library", library}, {}, files);
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("missing.pdf")) << run.err.toStdString();
    EXPECT_EQ(documentsByTitle(library).size(), 5);

    // Only paths come several at once.
    run = scripttest::runFolvara(
        {"import", "--type", "json", "one.pdf", "two.pdf", "--library", library}, {}, files);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
}

// --help and --version print and end: no window, no library, no settings written; an option
// the window does not know is a usage error before anything starts.
TEST(CommandLine, HelpVersionAndUnknownOptions)
{
    const QString home = QDir::homePath();
    const auto filesUnderHome = [&] {
        QStringList files;
        for (const QString &folder : {home + "/.config", home + "/.local/share"}) {
            QDir dir(folder);
            for (const QFileInfo &entry :
                 dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
                files.append(entry.filePath());
        }
        return files;
    };
    const QStringList before = filesUnderHome();

    scripttest::ProgramRun run = scripttest::runFolvara({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("folvara import")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Exit status"));
    run = scripttest::runFolvara({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("Folvara ")) << run.out.toStdString();
    run = scripttest::runFolvara({"import", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("--type")) << run.out.toStdString();
    for (const QStringList &arguments : {QStringList {"--bogus"}, QStringList {"-x", "file.pdf"}}) {
        run = scripttest::runFolvara(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(arguments.first().toUtf8())) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_EQ(filesUnderHome(), before);
}

// `export --file F` writes the export to F alone; without --file it goes to standard output.
TEST(CommandLine, ExportToAFileWritesOnlyTheFile)
{
    const QString library = libtest::makeLibraryFolder();
    ASSERT_EQ(scripttest::runFolvara(
                  {"import", "--type", "json", R"({"title": "A"})", "--library", library})
                  .exitCode,
              0);
    const QString folder = testenv::makeTempFolder();
    scripttest::ProgramRun run = scripttest::runFolvara(
        {"export", "--file", "out.json", "--library", library}, {}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    const QVariantMap written = vqJSONParse(platform::readFile(folder + "/out.json")).toMap();
    EXPECT_EQ(scripttest::itemTitles(written), QStringList {"A"});

    run = scripttest::runFolvara(
        {"export", "--file", folder + "/none/out.json", "--library", library});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("none/out.json")) << run.err.toStdString();
}

// Mails become PDFs on the command line as in the window: the web engine runs offscreen in the
// command's own process. A mail that cannot be read is refused with its reason; nothing of it
// is stored.
TEST(ImportEndToEnd, CommandLineRendersMailsOrRefusesThem)
{
    const QString library = libtest::makeLibraryFolder();
    const QString folder = testenv::makeTempFolder();
    const QByteArray html
        = "From: Billing <billing@example.com>\r\nTo: me@example.com\r\n"
          "Subject: =?utf-8?B?UmVjaG51bmcgTnIuIDQ3MTE=?=\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n"
          "Content-Type: text/plain; charset=utf-8\r\n\r\nInvoice 4711\r\n--b\r\n"
          "Content-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: "
          "quoted-printable\r\n\r\n<html><body><p>Invoice 4711 total 119,00 EUR, "
          "Gr=FC=DFe</p></body></html>\r\n--b--\r\n";
    const QByteArray bodiless = "From: a@example.com\r\nSubject: Only a calendar\r\n"
                                "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=c\r\n"
                                "\r\n--c\r\nContent-Type: text/calendar\r\n\r\nBEGIN:VCALENDAR\r\n"
                                "SUMMARY:Quarterly close\r\nEND:VCALENDAR\r\n--c--\r\n";
    const QByteArray cutOff = "From: a@example.com\r\nSubject: Cut off\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=d\r\n\r\n--d\r\n"
                              "Content-Type: text/plain\r\n\r\nfirst\r\n--d\r\n"
                              "Content-Type: application/pdf\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK";

    scripttest::ProgramRun run
        = scripttest::runFolvara({"import", "--type", "mail", "-", "--library", library}, html);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = scripttest::runFolvara({"import", "--type", "mail",
                                  fileIn(folder, "calendar.eml", bodiless), "--library", library});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = scripttest::runFolvara(
        {"import", fileIn(folder, "cut.eml", cutOff), "--library", library});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(run.err.contains("damaged")) << run.err.toStdString();

    const QMap<QString, QVariantMap> documents = documentsByTitle(library);
    EXPECT_EQ(documents.keys(), (QStringList {"Only a calendar", "Rechnung Nr. 4711"}));
    // The text comes from the PDF the body was printed to, not from the message's bytes.
    EXPECT_TRUE(documents.value("Rechnung Nr. 4711").value("text").toString().contains("Grüße"))
        << documents.value("Rechnung Nr. 4711").value("text").toString().toStdString();
    EXPECT_TRUE(documents.value("Only a calendar").value("text").toString().contains("Quarterly"));
    for (const QVariantMap &document : documents)
        EXPECT_EQ(document.value("asset").toMap().value("type").toString(), "application/pdf");
}

// The mail filter script hands what a mail program pipes into it to the import.
TEST(ImportEndToEnd, MailFilterScriptImportsTheMessageOnStandardInput)
{
    const QString bin = testenv::makeTempFolder();
    const QString script = bin + "/folvara-mail-filter";
    ASSERT_TRUE(QFile::copy(QStringLiteral(FOLVARA_FIXTURES_DIR "/../../resources/Desktop/"
                                                                "folvara-mail-filter"),
                            script));
    ASSERT_TRUE(QFile::link(QStringLiteral(FOLVARA_EXECUTABLE), bin + "/folvara"));
    const QString library = libtest::makeLibraryFolder();
    const QByteArray message = "From: shop@example.com\r\nSubject: Order 88\r\n"
                               "Date: Tue, 05 Mar 2024 10:00:00 +0100\r\n\r\n"
                               "Thank you for order 88.\r\n";
    const scripttest::ProgramRun run
        = scripttest::runChild(script, {"--library", library}, message);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QMap<QString, QVariantMap> documents = documentsByTitle(library);
    ASSERT_TRUE(documents.contains("Order 88")) << run.err.toStdString();
    EXPECT_TRUE(documents.value("Order 88").value("text").toString().contains("order 88"));
}

// Messages as public MIME corpora hold them, odd but readable: each becomes a document of its
// own in one batch, none fails.
TEST(ImportEndToEnd, OddMailsOfACorpusAllImport)
{
    const QString library = libtest::makeLibraryFolder();
    const QString folder = testenv::makeTempFolder();
    const auto crlf = [](QByteArray text) { return text.replace("\n", "\r\n"); };
    const std::pair<const char *, QByteArray> mails[] = {
        {"unknown-charset.eml",
         crlf("From: a@example.com\nSubject: unknown charset\nContent-Type: text/plain; "
              "charset=\"x-unknown-8bit\"\nContent-Transfer-Encoding: 8bit\n\nPreis 12,50 \xe4\n")},
        {"html-bogus-charset.eml",
         crlf("From: a@example.com\nSubject: html charset\nContent-Type: text/html; charset=foo\n\n"
              "<p>Hallo \xe4</p>\n")},
        {"bad-base64.eml",
         crlf("From: a@example.com\nSubject: bad base64\nContent-Type: text/plain\n"
              "Content-Transfer-Encoding: base64\n\n!!!not base64###\n")},
        {"bad-quoted-printable.eml",
         crlf("From: a@example.com\nSubject: bad qp\nContent-Type: text/plain\n"
              "Content-Transfer-Encoding: quoted-printable\n\n=ZZ broken =\n")},
        {"empty-forward.eml",
         crlf("From: a@example.com\nSubject: empty forward\nContent-Type: multipart/mixed; "
              "boundary=x\n\n--x\nContent-Type: message/rfc822\n\n--x--\n")},
        {"bad-encoded-words.eml",
         crlf("From: =?utf-8?B?!!!?= <a@example.com>\nSubject: =?x-bogus?Q?Hallo_W=FCrld?=\n\n"
              "body\n")},
        {"8bit-without-type.eml",
         crlf("From: a@example.com\nSubject: 8bit\n\nGr\xfc\xdf"
              "e\n")},
        {"mbox-line.eml",
         crlf("From a@example.com Mon Jan  1 00:00:00 2024\nFrom: a@example.com\n"
              "Subject: mbox line\n\nbody\n")},
        {"winmail.eml",
         crlf("From: a@example.com\nSubject: winmail\nContent-Type: multipart/mixed; boundary=x\n\n"
              "--x\nContent-Type: application/ms-tnef; name=winmail.dat\n"
              "Content-Transfer-Encoding: base64\n\neJ8+IgAAAA==\n--x--\n")},
        {"headers-only.eml", crlf("From: a@example.com\nSubject: headers only")},
        {"utf-16.eml",
         crlf("From: a@example.com\nSubject: utf16\nContent-Type: text/plain; charset=utf-16\n"
              "Content-Transfer-Encoding: base64\n\n//5IAGEAbABsAG8A\n")},
    };
    for (const auto &[name, bytes] : mails)
        fileIn(folder, QString::fromLatin1(name), bytes);
    const scripttest::ProgramRun run
        = scripttest::runFolvara({"import", folder, "--library", library});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(documentsByTitle(library).size(), qsizetype(std::size(mails)));
}

// Every kind of image that the desktop entries offer imports as a document of its own.
TEST(ImportEndToEnd, EveryOfferedImageKindImports)
{
    const QString library = libtest::makeLibraryFolder();
    const QString folder = testenv::makeTempFolder();
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStringList kinds {"gif"};
    // Qt reads GIF but does not write it: a 1×1 GIF as bytes.
    fileIn(folder, "scan.gif",
           QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="));
    for (const char *format : {"png", "jpg", "tiff", "webp", "bmp"}) {
        ASSERT_TRUE(image.save(folder + "/scan." + QString::fromLatin1(format), format)) << format;
        kinds.append(QString::fromLatin1(format));
    }
    const scripttest::ProgramRun run
        = scripttest::runFolvara({"import", folder, "--library", library});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(documentsByTitle(library).size(), kinds.size()) << run.err.toStdString();
}
