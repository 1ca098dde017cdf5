/*
 * Checks the bundled scripts through their C++ wrappers, from loading up to finished pages. The
 * fake API answers a map with records under "items" and matching invoice entries under "pdf"; each
 * entry is rendered to PDF bytes, and the text extracted from those bytes is compared with the
 * record of the same id. Rendering runs on a second thread while the test thread waits for its
 * result.
 */
#include "Javascript/javascript-einvoice-api.h"
#include "Javascript/javascript-fake-api.h"
#include "Javascript/javascript-features-api.h"
#include "Javascript/off-main-thread.h"
#include "Javascript/script-test-support.h"
#include "support/locale-scope.h"
#include "support/log-capture.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

// The three bundled scripts evaluate in the engine without an exception.
TEST(RecognitionScripts, BundlesLoadInTheEngine)
{
    // Has to exist before the three wrappers are constructed, so that errors logged while they
    // load are captured too.
    LogCapture log;
    EXPECT_TRUE(JavascriptFeaturesAPI().isInitialized());
    EXPECT_TRUE(JavascriptEInvoiceAPI().isInitialized());
    EXPECT_TRUE(JavascriptFakeAPI().isInitialized());
    EXPECT_TRUE(log.messages(VqLogLevel_error).isEmpty())
        << log.messages(VqLogLevel_error).join(u'\n').toStdString();
}

TEST(RecognitionScripts, SampleContentRendersToPdfsThatShowTheirRecords)
{
    // The German locale must be set before any content is made, because the rendered text is
    // searched for "Rechnung" below.
    testsupport::LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<QVariantMap> content
        = JavascriptFakeAPI().createFakeContent(6, QStringLiteral("EUR"), {19, 7});
    ASSERT_TRUE(content);
    // Keyed by "_id", so two documents with the same id would collapse into one and fail the count
    // of six.
    QHash<QString, QVariantMap> documents;
    for (const QVariant &item : content->value(QStringLiteral("items")).toList()) {
        const QVariantMap record = item.toMap();
        EXPECT_EQ(record.value(QStringLiteral("_id")).toString().size(), 26);
        if (record.value(QStringLiteral("_type")).toString() == u"doc")
            documents.insert(record.value(QStringLiteral("_id")).toString(), record);
    }
    const QVariantList entries = content->value(QStringLiteral("pdf")).toList();
    ASSERT_EQ(entries.size(), 6);
    ASSERT_EQ(documents.size(), 6);
    JavascriptEInvoiceAPI renderer;
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const QVariantMap record = documents.value(entry.value(QStringLiteral("id")).toString());
        ASSERT_FALSE(record.isEmpty());
        const double gross = record.value(QStringLiteral("gross")).toDouble();
        EXPECT_DOUBLE_EQ(entry.value(QStringLiteral("gross")).toDouble(), gross);
        // value(0) of an empty list is an invalid QVariant, which reads as rate 0, so an entry
        // without a tax breakdown fails the next check instead of crashing.
        const double rate = entry.value(QStringLiteral("taxBreakdown"))
                                .toList()
                                .value(0)
                                .toMap()
                                .value(QStringLiteral("rate"))
                                .toDouble();
        EXPECT_TRUE(rate == 19 || rate == 7);
        const auto pdf = offMainThread([&] { return renderer.pdfFromJson(entry); });
        ASSERT_TRUE(pdf);
        const QString text = scripttest::pdfText(*pdf);
        EXPECT_TRUE(text.contains(u"Rechnung"));
        // QString::number ignores the locale, so a gross of 119 is searched for as "119.00 EUR"
        // with a decimal point, even in the German scope.
        EXPECT_TRUE(text.contains(QString::number(gross, 'f', 2) + QStringLiteral(" EUR")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(record.value(QStringLiteral("title")).toString()));
    }

    // With no tax rates to choose from, each entry must carry a tax of 0.
    const std::optional<QVariantMap> untaxed
        = JavascriptFakeAPI().createFakeContent(2, QStringLiteral("USD"), {});
    ASSERT_TRUE(untaxed);
    for (const QVariant &value : untaxed->value(QStringLiteral("pdf")).toList())
        EXPECT_EQ(value.toMap().value(QStringLiteral("tax")).toDouble(), 0);
}
