/*
 * Checks IBAN validation and the search for IBANs in running text. The first two tests read their
 * IBANs from a fixture file through examples(): one compares the verdicts and searches for each
 * valid IBAN in printed form, the other changes single digits and expects refusal. The remaining
 * tests use fixed texts to pin down the reported ranges, the result map and the difference between
 * what the callback sees and what is returned.
 */
#include "Import/Analyze/receipt-parser-bank.h"
#include "Javascript/qt-printers.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
struct Example
{
    bool valid;
    QString iban;
};

// Reads one example per line, a verdict and an IBAN, and passes over blank lines and those
// starting with #. If the file cannot be opened, the calling test is marked as failed and the list
// comes back empty.
QList<Example> examples()
{
    QFile file(testenv::fixturePath(QStringLiteral("iban/example-ibans.txt")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QList<Example> result;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The fields must be parted by exactly one space: split keeps empty parts, so a second
        // space would leave fields[1] empty.
        const QStringList fields = line.split(u' ');
        result.append({fields[0] == u"valid", fields[1]});
    }
    return result;
}

// The IBAN in groups of four, as it is printed.
QString printed(const QString &iban)
{
    QStringList groups;
    // The last group may be shorter: a 22-character IBAN gives five groups of four and one of two,
    // 27 characters with the spaces.
    for (qsizetype i = 0; i < iban.size(); i += 4)
        groups.append(iban.mid(i, 4));
    return groups.join(u' ');
}

struct Candidate
{
    QString iban;
    platform::TextRange range;
};
} // namespace

TEST(ReceiptParserBankTest, CheckAgreesWithThePublishedExamples)
{
    const QList<Example> list = examples();
    // Stops here on an empty or cut-off fixture, as the loop below would otherwise pass without
    // checking much.
    ASSERT_GT(list.size(), 100);
    for (const Example &example : list) {
        SCOPED_TRACE(example.iban.toStdString());
        EXPECT_EQ(QKReceiptParserBank::validateIBAN(example.iban), example.valid);
        if (!example.valid)
            continue;
        EXPECT_TRUE(QKReceiptParserBank::validateIBAN(printed(example.iban)));
        EXPECT_TRUE(QKReceiptParserBank::validateIBAN(example.iban.toLower()));
        const QList<QVariantMap> found = QKReceiptParserBank::findBankInfoInText(
            QStringLiteral("IBAN ") + printed(example.iban));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].value(QStringLiteral("iban")).toString(), example.iban);
    }
}

TEST(ReceiptParserBankTest, EverySingleChangedDigitIsRefused)
{
    for (const Example &example : examples()) {
        if (!example.valid)
            continue;
        // Starts behind the two country letters, so the check digits are changed as well.
        for (qsizetype i = 2; i < example.iban.size(); ++i) {
            if (!example.iban[i].isDigit())
                continue;
            QString changed = example.iban;
            // A 9 wraps to 0, so length and character kinds stay the same and only the checksum
            // can refuse the result. A step of +1 or -9 times a power of ten is never a multiple
            // of 97, so the remainder has to change.
            changed[i] = QChar(u'0' + (changed[i].digitValue() + 1) % 10);
            EXPECT_FALSE(QKReceiptParserBank::validateIBAN(changed)) << changed.toStdString();
        }
    }
}

TEST(ReceiptParserBankTest, TextsThatAreNoIban)
{
    for (const QString &text :
         {QString(), QStringLiteral("'"), QStringLiteral("\""), QStringLiteral("\\"),
          QStringLiteral("DE"), QStringLiteral("it's DE89")}) {
        EXPECT_FALSE(QKReceiptParserBank::validateIBAN(text)) << text.toStdString();
    }
}

TEST(ReceiptParserBankTest, FindsIbansWrittenInAnyWay)
{
    const QString german = QStringLiteral("DE89370400440532013000");
    const struct
    {
        const char *text;
        QString iban;
        // Location and length in the text as given, separators included: "IBAN: " puts the first
        // match at 6, and 22 characters with five separators make 27. The full stop after it is
        // left out, and a line break counts like a space.
        platform::TextRange range;
    } cases[] = {
        {"IBAN: DE89 3704 0044 0532 0130 00.", german, {6, 27}},
        {"iban de89 3704 0044 0532 0130 00", QStringLiteral("de89370400440532013000"), {5, 27}},
        {"DE89 3704 0044\n0532 0130 00", german, {0, 27}},
        {"xyDE89370400440532013000", german, {2, 22}},
        {"12DE8937040044053201300099", german, {2, 22}},
        {"GB29 NWBK 6016 1331 9268 19", QStringLiteral("GB29NWBK60161331926819"), {0, 27}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QList<QVariantMap> found
            = QKReceiptParserBank::findBankInfoInText(QString::fromUtf8(c.text));
        ASSERT_EQ(found.size(), 1);
        // Compares the whole map, so an added or missing key fails too. The IBAN loses its
        // separators but keeps its case, as the lower-case example shows.
        EXPECT_EQ(found[0],
                  QVariantMap({{"iban", c.iban},
                               {"account", QString()},
                               {"bnc", QString()},
                               {"valid", 1},
                               {"range", platform::textRangeString(c.range)}}));
    }
    // Two letters, two digits and groups of characters are not enough: this text has that shape
    // and still gives no result.
    EXPECT_TRUE(
        QKReceiptParserBank::findBankInfoInText(QStringLiteral("US64 SVBK US6S 3300 9588 79"))
            .isEmpty());
}

TEST(ReceiptParserBankTest, CallbackSeesCandidatesThatFailTheCheck)
{
    const QString text
        = QStringLiteral("good DE89 3704 0044 0532 0130 00, bad DE89 3704 0044 0532 0130 01");
    QList<Candidate> candidates;
    const QList<QVariantMap> found = QKReceiptParserBank::findBankInfoInText(
        text,
        [&](const QString &searched, platform::TextRange range, const QString &iban,
            const std::optional<QString> &bic, const QString &account, const QString &bnc) {
            EXPECT_EQ(searched, text);
            EXPECT_EQ(bic, std::nullopt);
            EXPECT_TRUE(account.isEmpty());
            EXPECT_TRUE(bnc.isEmpty());
            candidates.append({iban, range});
        });
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[1].iban, QStringLiteral("DE89370400440532013001"));
    // "good " takes 5 characters, the first IBAN 27 and ", bad " 6, so the second starts at 38.
    EXPECT_EQ(candidates[1].range, (platform::TextRange {38, 27}));
    // The candidate ending in 01 reached the callback but fails the checksum, so it is missing
    // from the returned list.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].value(QStringLiteral("iban")), QStringLiteral("DE89370400440532013000"));
}
