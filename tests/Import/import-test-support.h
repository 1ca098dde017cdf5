/*
 * Shared groundwork for the import tests: it records alerts, makes input files, page images and
 * mails, and gives a test a freshly written library. LibraryFixture::SetUp installs the alert
 * recorder first, then writes the library to a temporary folder and opens it. Imports go in
 * through module(), and waitForQueue keeps the main event loop turning until the import queue is
 * empty. After that, documents() and documentTitled() read the outcome from the main context.
 */
#pragma once

#include "../Library/library-test-support.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Create/default-records.h"
#include "Database/Create/new-library.h"
#include "Database/Create/state-create.h"
#include "Database/Schema/document-schema.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/fetch-request.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace importtest {

// The alerts the import shows, and the answer to its questions.
class RecordingAlerts : public platform::AlertPresenter
{
public:
    struct Alert
    {
        QString message;
        QString information;
    };
    // An absent information text is stored as an empty string, so a test cannot tell the two
    // apart.
    void showAlert(const QString &message, const std::optional<QString> &information) override
    {
        alerts.append({message, information.value_or(QString())});
    }
    bool confirm(const QString &message, const std::optional<QString> &information, const QString &,
                 const std::optional<QString> &) override
    {
        // The question is stored before the hook runs, so onQuestion already finds it in the list.
        // The answer is read after the hook, which may therefore still change answerDefault for
        // this very question.
        questions.append({message, information.value_or(QString())});
        if (onQuestion)
            onQuestion();
        return answerDefault;
    }
    bool confirmWithSuppression(const QString &message, const std::optional<QString> &information,
                                const QString &defaultButton,
                                const std::optional<QString> &cancelButton, const QString &,
                                bool &suppressed) override
    {
        // This is set before confirm runs the hook, so a hook that changes answerSuppressed only
        // affects the next question.
        suppressed = answerSuppressed;
        return confirm(message, information, defaultButton, cancelButton);
    }

    QList<Alert> alerts;
    QList<Alert> questions;
    bool answerDefault = true;
    bool answerSuppressed = false; // the "never ask again" box

    // Optional; runs synchronously inside confirm, while the caller still waits for its answer.
    std::function<void()> onQuestion;
};

// Creates missing parent folders. A file that cannot be opened is reported as a test failure, yet
// the path is returned and the test goes on. The QFile closes on return, so a caller can read the
// bytes at once.
inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

// A page of printed words, as a scanner gives it.
inline QImage scan(const QStringList &lines)
{
    QImage bitmap(QSize(1240, 1754), QImage::Format_RGB32);
    // A new QImage has uninitialized pixels, so the page must be filled before text is drawn on
    // it.
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // This is the baseline of the text, not its top edge. Three lines sit at 300, 380 and 460; the
    // nineteenth, at 1740, is the last whose baseline is still on the 1754 pixel page.
    int y = 300;
    for (const QString &line : lines) {
        painter.drawText(QPoint(120, y), line);
        y += 80;
    }
    return bitmap;
}

// The format is a Qt image writer name such as "PNG". When the writer fails, the test is marked as
// failed and the bytes written so far are returned.
inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// A mail with a text body and, when given, one attached file.
inline QByteArray mail(const QString &subject, const QByteArray &attachment = {},
                       const QString &name = {}, const QString &type = {})
{
    // Date and Message-ID are the same in every mail made here, so two mails differ only by
    // subject and attachment. The header block is left open: each branch below adds its
    // Content-Type and the blank line that ends the headers.
    QByteArray text = "From: shop@example.com\r\nTo: me@example.com\r\nSubject: " + subject.toUtf8()
        + "\r\nDate: Tue, 05 Mar 2024 10:00:00 +0100\r\nMessage-ID: <m1@example.com>\r\n"
          "MIME-Version: 1.0\r\n";
    // An empty attachment selects the HTML mail and leaves name and type unused, so a mail with a
    // zero-byte attachment cannot be made here.
    if (attachment.isEmpty())
        return text
            + "Content-Type: text/html; charset=utf-8\r\n\r\n"
              "<html><body><h1>Invoice 77</h1><p>Total amount due 45,00 EUR</p></body></html>\r\n";
    return text
        + "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
          "Content-Type: text/plain; charset=utf-8\r\n\r\nPlease find the invoice attached.\r\n"
          "--b1\r\nContent-Type: "
        + type.toUtf8() + "\r\nContent-Disposition: attachment; filename=\"" + name.toUtf8()
        + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + attachment.toBase64()
        + "\r\n--b1--\r\n";
}

// A library written by the creation code and opened as the application opens it, with the
// alerts recorded and short close waits.
class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::setAlertPresenter(alerts);
        // Imported folders are not offered for watching here: the offer has its own test.
        platform::UserDefaults::standard().set(QStringLiteral("ObservedFolderReminderOff"), true);
        folder = testenv::makeTempFolder(QStringLiteral("lib"))
            + QStringLiteral("/Office.folvara-space");
        StateCreate state;
        state.setCurrency(libraryCurrency);
        state.setTaxRates({{QStringLiteral("19"), {19}}});
        vqWriteNewLibrary(QUrl::fromLocalFile(folder), newLibraryDefaultRecords(state),
                          std::nullopt);
        open();
    }
    void TearDown() override
    {
        // The pointer is null when open() failed, and gtest runs TearDown even after a fatal
        // failure in SetUp.
        if (library)
            library->close();
        // The library is released while the recorder is still installed, so an alert raised on the
        // way down is also caught.
        library.reset();
        platform::setAlertPresenter(nullptr);
    }

    // A failed ASSERT leaves only this function. A test that calls reopen() carries on after it,
    // with the failure recorded.
    void open()
    {
        library = shell.openReady(folder);
        ASSERT_TRUE(library);
        ASSERT_EQ(library->libraryState(), LibraryState::ready);
    }
    // Objects fetched before this call belong to the closed library, so fetch them again
    // afterwards.
    void reopen()
    {
        library->close();
        library.reset();
        open();
    }

    QKImport &module() { return *library->importModule(); }

    // Runs a batch through the queue and the completion on the main thread.
    void importAndWait(const QList<QUrl> &urls, std::shared_ptr<QKImportSession> session)
    {
        module().addImport(urls, std::move(session));
        waitForQueue();
    }
    void waitForQueue()
    {
        // Waits up to two minutes. The wait has to process events, because work handed to the main
        // thread would otherwise stand still and the queue could not empty.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return module().importQueue().operationCount() == 0; }, 120000));
        // What the last operations and the completion step handed to the main thread.
        QTest::qWait(50);
        QCoreApplication::processEvents();
    }

    // Fetches anew on each call and leaves out documents marked as deleted. No sort order is set,
    // so do not rely on positions when there is more than one document.
    std::vector<std::shared_ptr<DocumentSchema>> documents()
    {
        std::vector<std::shared_ptr<DocumentSchema>> result;
        const auto moc = library->mainContext();
        platform::FetchRequest request(DocumentSchema::entityName.toString());
        request.setPredicate(vqNotDeletedPredicate());
        for (const auto &object : moc->fetch(request))
            result.push_back(std::dynamic_pointer_cast<DocumentSchema>(object));
        return result;
    }
    // Returns the first match, or null when no undeleted document has the title. With duplicate
    // titles the match is arbitrary, since the fetch is unsorted.
    std::shared_ptr<DocumentSchema> documentTitled(const QString &title)
    {
        for (const auto &document : documents()) {
            if (document->title() == title)
                return document;
        }
        return nullptr;
    }

    // The currency a new library is made with; a fixture may set another before SetUp.
    QString libraryCurrency = QStringLiteral("EUR");
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    // Declared before the library so that it is destroyed after it; members go in reverse order.
    libtest::Shell shell;
    QString folder;
    std::shared_ptr<QKFolvaraLibrary> library;
    const QString files = testenv::makeTempFolder(QStringLiteral("files"));
};

} // namespace importtest
