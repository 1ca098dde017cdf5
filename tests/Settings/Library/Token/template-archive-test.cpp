/*
 * Checks the conversion between template values and their stored form, an archive written as
 * Base64 text. Lists built here or read from binary fixture files go through
 * vqFolvaraDataSerialize and vqFolvaraDataUnserialize, and elementTexts flattens the results so
 * that two templates compare as string lists. Failures fall into two groups: text that is no
 * Base64 gives an invalid value without a log line, while a decoded archive that is refused also
 * leaves one warning. LogCapture has to exist before the call whose messages are counted.
 */
#include "Platform/Files/file-io.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/Library/Token/qk-token-kinds.h"
#include "Settings/Library/Token/template-archive.h"
#include "Settings/Library/Token/token-test-support.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QRegularExpression>
#include <QSize>

using namespace tokentest;
using Kind = QKToken::Kind;

namespace {

QByteArray fixture(const char *name)
{
    return platform::readFile(
        testenv::fixturePath(QStringLiteral("archive/") + QString::fromLatin1(name)));
}

// The fixtures are binary archives, but the reader takes text, so the bytes are encoded first.
// toBase64 pads with '=' by default, a variant the reader must accept.
QString fixtureText(const char *name)
{
    return QString::fromLatin1(fixture(name).toBase64());
}

const QStringList exportTemplate {
    QStringLiteral("QKTokenDate(Date|date|iso)"),      QStringLiteral("-"),
    QStringLiteral("QKToken(Contact|contact|<none>)"), QStringLiteral("-"),
    QStringLiteral("QKTokenUID(Unique ID|uid|short)"),
};

// Only this beginning of a refusal is compared; the detail after it may differ from archive to
// archive.
const QString refusal = QStringLiteral("Error unserializing folvara data: ");

} // namespace

TEST(TemplateArchive, NothingBothWays)
{
    // QString() compares equal to any empty string, so this does not tell a null result from an
    // empty one.
    EXPECT_EQ(vqFolvaraDataSerialize(QVariant()), QString());
    // An absent text and an empty one both read as an invalid variant.
    EXPECT_FALSE(vqFolvaraDataUnserialize(std::nullopt).isValid());
    EXPECT_FALSE(vqFolvaraDataUnserialize(QString()).isValid());
}

TEST(TemplateArchive, WriterUsesThePlainAlphabetAndReaderTakesEveryVariant)
{
    const QString text = defaultExportFileNameTemplate();
    // The pattern has no '=', '-' or '_', so the writer must neither pad nor use the URL-safe
    // letters.
    static const QRegularExpression plainAlphabet(QStringLiteral("^[A-Za-z0-9+/]+$"));
    EXPECT_TRUE(plainAlphabet.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(elementTexts(vqFolvaraDataUnserialize(text)), exportTemplate);

    QString urlSafe = text;
    urlSafe.replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_'));
    // Fills up to a multiple of four: a remainder of 2 gives two '=', 3 gives one, and the outer %
    // 4 turns the 4 of a full length into none.
    const QString padded = text + QString((4 - text.size() % 4) % 4, QLatin1Char('='));
    // urlSafe is as long as text, so the part of padded beyond that length is the bare padding,
    // and the third variant combines both changes.
    for (const QString &variant : {urlSafe, padded, urlSafe + padded.mid(text.size())})
        EXPECT_EQ(elementTexts(vqFolvaraDataUnserialize(variant)), exportTemplate);
}

TEST(TemplateArchive, TextThatIsNotBase64GivesNothingSilently)
{
    LogCapture log;
    const QString text = defaultDateTemplate();
    // No Base64 text has a length of 4n + 1, since one left-over character carries six bits, less
    // than a byte. A remainder of 2 gets three more letters and 3 gets two, and both end on a
    // remainder of 1.
    const QString oneTooMany = text.size() % 4 == 0 ? text + QStringLiteral("A")
                                                    : text + QString(5 - text.size() % 4, u'A');
    ASSERT_EQ(oneTooMany.size() % 4, 1);
    // Besides the impossible lengths come a space inside, a line break after an otherwise
    // well-formed group, and letters outside ASCII. The reader must refuse them, not skip the odd
    // characters.
    for (const QString &bad : {oneTooMany, QStringLiteral("A"), QStringLiteral("ab cd"),
                               QStringLiteral("Zm9v\n"), QStringLiteral("Grüße")})
        EXPECT_FALSE(vqFolvaraDataUnserialize(bad).isValid()) << bad.toStdString();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(TemplateArchive, IndependentlyWrittenArchivesDecode)
{
    EXPECT_EQ(elementTexts(vqFolvaraDataUnserialize(fixtureText("template-export.bplist"))),
              exportTemplate);
    // Without title, with the old contact key, in a mutable array.
    EXPECT_EQ(
        elementTexts(vqFolvaraDataUnserialize(fixtureText("template-legacy.bplist"))),
        (QStringList {QStringLiteral("QKToken(Test|contact.title|<none>)"), QStringLiteral(" / "),
                      QStringLiteral("QKTokenCounter(Counter|counter|4)")}));
    EXPECT_EQ(elementText(vqFolvaraDataUnserialize(fixtureText("template-token-root.bplist"))),
              QStringLiteral("QKTokenNet(Net|vqNet|originalFloor)"));
    // A root that is no list keeps its shape: a dictionary comes back as a map, with whole
    // numbers, fractions and texts as values.
    EXPECT_EQ(vqFolvaraDataUnserialize(fixtureText("template-dictionary.bplist")),
              QVariant(QVariantMap {{QStringLiteral("name"), QStringLiteral("Invoice")},
                                    {QStringLiteral("count"), qint64(3)},
                                    {QStringLiteral("ratio"), 2.5}}));
}

TEST(TemplateArchive, RefusedArchivesAreLoggedOnceAndGiveNothing)
{
    for (const char *name :
         {"template-foreign-class.bplist", "template-title-not-text.bplist", "hostile-cycle.bplist",
          "hostile-self.bplist", "hostile-deep.bplist", "hostile-uid-out-of-range.bplist",
          "hostile-class-out-of-range.bplist", "hostile-unknown-class.bplist",
          "hostile-truncated.bplist", "deep-10000.bplist", "values.bplist"}) {
        // A new capture for each archive keeps the count of one from mixing with the warnings of
        // the archives before it.
        LogCapture log;
        EXPECT_FALSE(vqFolvaraDataUnserialize(fixtureText(name)).isValid()) << name;
        const QStringList warnings = log.messages(VqLogLevel_warning);
        // Must stop the test on a mismatch, because first() below needs a non-empty list.
        ASSERT_EQ(warnings.size(), 1) << name;
        EXPECT_TRUE(warnings.first().startsWith(refusal)) << warnings.first().toStdString();
    }
}

TEST(TemplateArchive, ValuesWithoutArchivedFormAreLoggedAndGiveEmptyText)
{
    LogCapture log;
    // A variant that holds a null token pointer is not the same as an empty variant: it is an
    // error and is logged.
    EXPECT_EQ(vqFolvaraDataSerialize(QVariant::fromValue(QKTokenPtr())), QString());
    // Here the list itself can be archived but its element cannot, and the whole result is empty,
    // not a list with a gap.
    EXPECT_EQ(vqFolvaraDataSerialize(QVariantList {QVariant::fromValue(QSize(1, 2))}), QString());
    const QStringList warnings = log.messages(VqLogLevel_warning);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Error serializing folvara data: ")));
}

TEST(TemplateArchive, EveryTokenClassRoundTrips)
{
    QVariantList elements;
    // Walks the enumerators by number, so the kinds must be contiguous from plain to tags; a kind
    // added after tags would not be reached.
    for (int kind = int(Kind::plain); kind <= int(Kind::tags); ++kind) {
        // Odd kinds carry an option and even ones none, so both forms are written: kind 3 becomes
        // "Title 3", "key3" and "opt".
        elements.append(token(Kind(kind), QStringLiteral("Title %1").arg(kind),
                              QStringLiteral("key%1").arg(kind),
                              kind % 2 ? std::optional(QStringLiteral("opt")) : std::nullopt));
        // A literal after each token puts kind k at index 2 * k, which the lookup at the end
        // relies on, as it does on plain being 0.
        elements.append(QStringLiteral("literal"));
    }
    const QVariant decoded = vqFolvaraDataUnserialize(vqFolvaraDataSerialize(elements));
    EXPECT_EQ(elementTexts(decoded), elementTexts(elements));
    // Each element is of its own class again, not only named so.
    EXPECT_TRUE(std::dynamic_pointer_cast<QKTokenNet>(
        decoded.toList().at(2 * int(Kind::net)).value<QKTokenPtr>()));
}
