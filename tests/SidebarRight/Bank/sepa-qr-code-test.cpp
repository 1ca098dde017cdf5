#include "SidebarRight/Bank/bank-test-fixture.h"
#include "SidebarRight/Bank/sepa-qr-code.h"
#include "support/decimal-literal.h"
#include "support/test-environment.h"

#include <QProcess>
#include <gtest/gtest.h>

using banktest::BankLibrary;
using testsupport::dec;

namespace {

// What a phone's banking application reads from the image: zbarimg's decoding of it.
QString scanned(const QImage &image)
{
    const QString path
        = testenv::makeTempFolder(QStringLiteral("qr")) + QStringLiteral("/code.png");
    if (!image.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return QStringLiteral("<not read>");
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QImage codeFor(const QVariantMap &payment)
{
    const std::optional<QString> url = sepaqr::generatedImageUrl(payment);
    return url ? sepaqr::imageFromDataUrl(*url) : QImage();
}

TEST(SepaQrCode, TheImageReadsAsTheEpcPayload)
{
    BankLibrary library(QStringLiteral("EUR"));
    auto contact
        = library.contact(QStringLiteral("contact-qr"), QStringLiteral("Red Cross"), std::nullopt);
    auto doc = library.document(QStringLiteral("doc-qr"));
    doc->setContact(contact->uid());
    doc->setGross(dec("12.3"));
    library.save();

    const QVariantMap payment = sepaqr::paymentObject(*doc, QStringLiteral("BE72000000001616"),
                                                      QStringLiteral("Donation 2026"));
    EXPECT_EQ(payment.value(QStringLiteral("amount")), QStringLiteral("12.30"));
    EXPECT_EQ(payment.value(QStringLiteral("currency")), QStringLiteral("EUR"));
    EXPECT_EQ(payment.value(QStringLiteral("bic")), QString());
    const QImage image = codeFor(payment);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(scanned(image),
              QStringLiteral("BCD\n002\n1\nSCT\n\nRed Cross\nBE72000000001616\n"
                             "EUR12.30\n\n\nDonation 2026"));
}

TEST(SepaQrCode, MissingValuesAreWrittenAsTheFormatWants)
{
    BankLibrary library(QStringLiteral("CHF"));
    auto doc = library.document(QStringLiteral("doc-qr-empty"));
    library.save();
    // 100 characters of reason, a line break and characters outside the SEPA set.
    const QString reason = QStringLiteral("Line one\n€") + QString(100, u'r');
    const QVariantMap payment
        = sepaqr::paymentObject(*doc, QStringLiteral("CH9300762011623852957"), reason);
    const QString sentReason = QStringLiteral("Line one  ") + QString(59, u'r');
    ASSERT_EQ(sentReason.size(), 69);
    EXPECT_EQ(payment.value(QStringLiteral("reason")), sentReason);
    EXPECT_EQ(
        scanned(codeFor(payment)),
        QStringLiteral("BCD\n002\n1\nSCT\n\nNOTPROVIDED\nCH9300762011623852957\nCHF0.00\n\n\n")
            + sentReason);

    EXPECT_EQ(sepaqr::paymentObject(*doc, QString(), QStringLiteral("€€"))
                  .value(QStringLiteral("reason")),
              QString());
}

TEST(SepaQrCode, OnlyDataImageUrlsAreLoaded)
{
    const QString dataUrl
        = sepaqr::generatedImageUrl({{QStringLiteral("iban"), QStringLiteral("X")}})
              .value_or(QString());
    ASSERT_TRUE(dataUrl.startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_FALSE(sepaqr::imageFromDataUrl(dataUrl).isNull());

    const QString png = testenv::makeTempFolder() + QStringLiteral("/local.png");
    ASSERT_TRUE(sepaqr::imageFromDataUrl(dataUrl).save(png));
    for (const QString &url :
         {QUrl::fromLocalFile(png).toString(), QStringLiteral("http://127.0.0.1:9/x.png"),
          QStringLiteral("data:text/plain;base64,aGk="),
          QStringLiteral("data:image/png;base64,bm90IGFuIGltYWdl"), QString()})
        EXPECT_TRUE(sepaqr::imageFromDataUrl(url).isNull()) << url.toStdString();
}

} // namespace
