// Every PDF fixture of the project written plainly and compressed, then read again: each
// output must be a valid PDF (as qpdf checks it) whenever its input is, with every page and the
// text of the pages.
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page-meta.h"
#include "Libs/PDF/smart-pdf-page-rebuild.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "support/test-environment.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// qpdf's verdict on PDF bytes.
enum class Check { valid, warnings, errors };

Check qpdfCheck(const QByteArray &pdf, const QString &folder)
{
    const QString path = folder + QStringLiteral("/checked.pdf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_TRUE(qpdf.waitForFinished(60000)) << "qpdf did not run";
    // qpdf exits with 0 for a valid file, 3 for warnings only, 2 for errors.
    switch (qpdf.exitCode()) {
    case 0:
        return Check::valid;
    case 3:
        return Check::warnings;
    default:
        return Check::errors;
    }
}

// The page texts without white space: a page that became a picture carries its text in a
// layer of its own, whose spacing differs.
QStringList pageWords(const platform::PDFDocument &document)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList pages;
    for (int i = 0; i < document.pageCount(); ++i)
        pages.append(document.page(i)->string().remove(space));
    return pages;
}

QByteArray compressed(const SmartPDFDocument &document)
{
    return smartSqueezedPDFData(document, SmartPDFSqueezeMode::preset(QStringLiteral("medium")))
        .value_or(QByteArray());
}

} // namespace

TEST(PDFRoundTrip, EveryFixtureIsWrittenValidWithItsPagesAndText)
{
    const QString folder = testenv::makeTempFolder();
    int opened = 0;
    QDirIterator fixtures(QStringLiteral(FOLVARA_FIXTURES_DIR), {QStringLiteral("*.pdf")},
                          QDir::Files, QDirIterator::Subdirectories);
    while (fixtures.hasNext()) {
        const QString path = fixtures.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        // Files that are refused (locked, without pages) have nothing to write.
        const auto document = SmartPDFDocument::fromData(input);
        if (!document)
            continue;
        ++opened;
        const Check before = qpdfCheck(input, folder);
        const QStringList words = pageWords(*document);

        const QByteArray plain = document->dataRepresentation().value_or(QByteArray());
        const QByteArray squeezed = compressed(*document);
        for (const QByteArray *output : {&plain, &squeezed}) {
            SCOPED_TRACE(output == &plain ? "plain" : "compressed");
            ASSERT_FALSE(output->isEmpty());
            const auto again = SmartPDFDocument::fromData(*output);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->pageCount(), document->pageCount());
            EXPECT_EQ(pageWords(*again), words);
            const Check after = qpdfCheck(*output, folder);
            if (before != Check::errors) {
                EXPECT_NE(after, Check::errors);
            }
            if (before == Check::valid) {
                EXPECT_EQ(after, Check::valid);
            }
        }
    }
    EXPECT_GT(opened, 20);
}
