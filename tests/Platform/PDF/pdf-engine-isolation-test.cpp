/*
 * Compares what can be read from a PDF while a PDFEngineIsolation object is alive with what is
 * read without one. readingOf flattens a document into a list of strings, so two readings can be
 * compared as a whole. Both tests take the plain reading first and hold the isolated ones against
 * it. One does this on six threads with nested isolation, the other with truncated and invalid
 * input, where an exception's message counts as the result.
 */
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-engine-isolation.h"
#include "Platform/PDF/pdf-page-text.h"
#include "Platform/PDF/pdf-page.h"
#include "pdf-fixtures.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using platform::PDFDocument;
using platform::PDFEngineIsolation;

// What a reader takes from a file: each page's text and the box of each of its first words.
QStringList readingOf(const QByteArray &bytes)
{
    QStringList reading;
    const std::unique_ptr<PDFDocument> document = PDFDocument::fromData(bytes);
    if (!document)
        return {QStringLiteral("unreadable")};
    for (int i = 0; i < document->pageCount(); ++i) {
        const auto text = document->page(i)->text();
        reading.append(text->string());
        // Steps of four characters from 0 to 36 give at most ten boxes a page; a text shorter than
        // four gives none.
        for (qsizetype at = 0; at + 4 <= text->string().size() && at < 40; at += 4) {
            const auto selection = text->selection(at, 4);
            // A range without a selection is recorded as a zero box, not dropped, so later entries
            // keep their position.
            const QRectF box = selection ? selection->bounds() : QRectF();
            reading.append(QStringLiteral("%1 %2 %3 %4")
                               .arg(box.x())
                               .arg(box.y())
                               .arg(box.width())
                               .arg(box.height()));
        }
    }
    return reading;
}

TEST(PDFEngineIsolation, ThreadsReadingIsolatedSeeWhatTheSharedEngineSees)
{
    const QByteArray bytes = pdftest::fixtureBytes(QStringLiteral("text.pdf"));
    const QStringList expected = readingOf(bytes);
    // An unreadable file gives a single entry, and comparing such readings with each other would
    // prove nothing.
    ASSERT_GT(expected.size(), 2);
    ASSERT_FALSE(expected.front().isEmpty());

    std::vector<std::thread> threads;
    std::vector<QStringList> isolated(6);
    std::vector<QStringList> nested(6);
    std::vector<QStringList> afterwards(6);
    for (size_t i = 0; i < isolated.size(); ++i) {
        // The index is copied because the loop goes on changing it; each thread writes just its
        // own slots, so no lock is needed.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 10; ++round) {
                const PDFEngineIsolation isolation;
                isolated[i] = readingOf(bytes);
                const PDFEngineIsolation inner;
                nested[i] = readingOf(bytes);
            }
            // The thread's shared engine serves it again once the isolation has ended.
            afterwards[i] = readingOf(bytes);
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (size_t i = 0; i < isolated.size(); ++i) {
        EXPECT_EQ(isolated[i], expected) << i;
        EXPECT_EQ(nested[i], expected) << i;
        EXPECT_EQ(afterwards[i], expected) << i;
    }
}

TEST(PDFEngineIsolation, DamagedFilesFailOrAreRepairedAsWithoutIt)
{
    const QByteArray bytes = pdftest::fixtureBytes(QStringLiteral("text.pdf"));
    const QByteArray inputs[] = {
        bytes.left(bytes.size() / 2),
        bytes.left(bytes.size() / 3),
        bytes.left(200),
        QByteArray("%PDF-1.7 not a document"),
        QByteArray(),
    };
    // A failure is part of the reading: its message is the engine's.
    const auto outcome = [](const QByteArray &input) {
        try {
            return readingOf(input);
        } catch (const std::exception &error) {
            return QStringList {QStringLiteral("error: ") + QString::fromUtf8(error.what())};
        }
    };
    for (const QByteArray &input : inputs) {
        // This has to run before the isolation below exists, which ends with the loop pass, so the
        // next input starts without it again.
        const QStringList shared = outcome(input);
        const PDFEngineIsolation isolation;
        EXPECT_EQ(outcome(input), shared) << input.size();
    }
}

} // namespace
