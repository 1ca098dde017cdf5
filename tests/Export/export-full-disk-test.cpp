/*
 * Runs five export writers twice to the same path, first with room and then under a simulated full
 * disk, and compares what the second run leaves behind with the first. The writers are wrapped in
 * functions of one shape, so one loop covers them. In each round the old bytes and the folder
 * listing must be taken before FullDisk exists, and the checks come after it is gone.
 */
#include "Export/json-export.h"
#include "export-test-support.h"
#include "support/full-disk.h"
#include "support/log-capture.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace exporttest;

// A full disk under every writer: each one says it failed, the file of the last export stays
// byte for byte, and no part of the new one is left beside it.
TEST(ExportFullDisk, EveryWriterFailsClearlyAndKeepsTheOldFile)
{
    ExportLibrary fixture;
    ASSERT_TRUE(fixture.library);
    const auto documents = fixture.addDocuments(
        {{"Chair", {{"notes", QString(3000, QLatin1Char('c'))}}, pdfOfPages(2)},
         {"Desk", {{"notes", QString(3000, QLatin1Char('d'))}}, pdfOfPages(1)}});
    fixture.chooseOnly({"csv", "json"});
    const struct
    {
        const char *name;
        // True means the export reported success; the PDF and zip entries reduce their richer
        // results to that.
        std::function<bool(const QUrl &)> write;
    } writers[] = {
        {"x.csv", [&](const QUrl &url) { return fixture.exporter->exportCSV(documents, url); }},
        {"x.xlsx", [&](const QUrl &url) { return fixture.exporter->exportXLS(documents, url, 0); }},
        {"x.json", [&](const QUrl &url) { return exportJSON(documents, url); }},
        {"x.pdf",
         [&](const QUrl &url) {
             return exportPDF(documents, url, false, false, false).has_value();
         }},
        {"x.zip",
         [&](const QUrl &url) {
             return !fixture.exporter->exportPositions(documents, url, true).written.isEmpty();
         }},
    };
    for (const auto &writer : writers) {
        SCOPED_TRACE(writer.name);
        const QString folder = testenv::makeTempFolder();
        const QString path = folder + QLatin1Char('/') + QLatin1String(writer.name);
        ASSERT_TRUE(writer.write(QUrl::fromLocalFile(path)));
        const QByteArray old = testenv::fileBytes(path);
        ASSERT_FALSE(old.isEmpty());
        // Hidden entries count too, so a leftover temporary file with a leading dot would show.
        const QStringList before
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        // Begins after the good write, so that messages from it cannot pass for the report of the
        // failure.
        LogCapture log;
        // Starts as true, so the check below passes just when the second write itself returned
        // false.
        bool written = true;
        {
            FullDisk full;
            // Skipping leaves the whole test, so the remaining writers are not tried either.
            if (!full.available())
                GTEST_SKIP() << "the file size limit cannot be set here";
            written = writer.write(QUrl::fromLocalFile(path));
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(testenv::fileBytes(path), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  before);
        bool told = false;
        for (const auto &line : log.lines())
            told = told || line.level == VqLogLevel_userWarn || line.level == VqLogLevel_error
                || line.level == VqLogLevel_warning;
        EXPECT_TRUE(told);
    }
}
