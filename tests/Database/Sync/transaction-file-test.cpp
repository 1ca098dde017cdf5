/*
 * Checks the transaction file format from both ends: what the writers produce, and what the parser
 * accepts, refuses or tolerates. A file is a JSON header line, a line feed and JSON change lines;
 * the header's `c` and `s` hold the checksum and byte length of what follows that line feed. The
 * helpers build a good file or put a matching header before chosen bytes, so that a test can
 * damage one property and see which check notices. Strict parsing throws on damage; lenient
 * parsing still needs a readable header but records other damage in its result.
 */
#include "Database/Sync/transaction-file.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-value.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/log-capture.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <random>

namespace {

using Code = SyncTransactionError::Code;

// Written out instead of computed with `dataChecksumText`, so that the empty-list test also
// notices a change of the checksum's algorithm or text form, which tests that take their expected
// value from that function could miss.
const QString emptyChecksum = QStringLiteral("47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");

QVariantMap change(const QString &id, qint64 version)
{
    // A QVariantMap is ordered by key, so the written line runs `_id`, `_type`, `_v`, `note`,
    // `title` whatever the order here. The slash shows that it is written unescaped, the empty
    // QVariant that a null member is written as `null`.
    return {{QStringLiteral("_type"), QStringLiteral("doc")},
            {QStringLiteral("_id"), id},
            {QStringLiteral("_v"), version},
            {QStringLiteral("title"), QStringLiteral("a/b")},
            {QStringLiteral("note"), QVariant()}};
}

// Both change lines are 60 bytes long, with one line feed between them, so the header's `s` is
// 121. The tests that cut or alter this file count from its end and depend on the last member
// being the title.
QByteArray twoChanges()
{
    return transactionData({change(QStringLiteral("id1"), 1), change(QStringLiteral("id2"), 2)},
                           1700000000, QStringLiteral("prev"), QStringLiteral("dev"));
}

// The error code a parse ends with, or nothing when it succeeds.
std::optional<Code> parseError(QByteArrayView data, SyncTransactionParsing parsing)
{
    // Only a `SyncTransactionError` becomes a code. An exception of another type, such as the
    // `VqJSONError` of a bad change line, passes through and fails the calling test.
    try {
        transactionParse(data, parsing);
        // This says no more than that nothing was thrown: a lenient parse that tolerated damage
        // ends here too.
        return std::nullopt;
    } catch (const SyncTransactionError &error) {
        return error.code();
    }
}

// A header line for `lines` with the given overrides of its members, as raw text.
QByteArray withHeader(const QByteArray &header, const QByteArray &lines)
{
    return header + '\n' + lines;
}

// A minimal header that fits `lines`: the optional `did` and `p` are left out. For `{"a":1}` it
// says `"s":7`; several tests replace that literal text, so the members' spelling and spacing must
// stay as they are.
QByteArray goodHeader(const QByteArray &lines)
{
    return QByteArrayLiteral("{\"c\":\"") + dataChecksumText(lines).toUtf8()
        + QByteArrayLiteral("\",\"s\":") + QByteArray::number(lines.size())
        + QByteArrayLiteral(",\"t\":1,\"v\":1}");
}

} // namespace

TEST(TransactionData, WritesHeaderLineFeedAndChangeLinesWithoutTrailingLineFeed)
{
    const QByteArray lines = QByteArrayLiteral(
        "{\"_id\":\"id1\",\"_type\":\"doc\",\"_v\":1,\"note\":null,\"title\":\"a/b\"}\n"
        "{\"_id\":\"id2\",\"_type\":\"doc\",\"_v\":2,\"note\":null,\"title\":\"a/b\"}");
    const QByteArray expected = QByteArrayLiteral("{\"c\":\"") + dataChecksumText(lines).toUtf8()
        + QByteArrayLiteral("\",\"did\":\"dev\",\"p\":\"prev\",\"s\":")
        + QByteArray::number(lines.size()) + QByteArrayLiteral(",\"t\":1700000000,\"v\":1}\n")
        + lines;
    // Compares whole bytes, since other machines chain to a checksum of the stored file: a changed
    // key order or a stray space would matter even if the JSON meant the same.
    EXPECT_EQ(twoChanges(), expected);
}

TEST(TransactionData, EmptyListIsHeaderAndLineFeedOnly)
{
    // An absent previous checksum and device id leave `p` and `did` out of the header; they are
    // not written as null.
    const QByteArray data = transactionData({}, 42, std::nullopt, std::nullopt);
    EXPECT_EQ(data,
              QByteArrayLiteral("{\"c\":\"") + emptyChecksum.toUtf8()
                  + QByteArrayLiteral("\",\"s\":0,\"t\":42,\"v\":1}\n"));
    // The line feed after the header has to be there even with no changes, because the parser
    // refuses a header that lacks it.
    const SyncTransactionDescription parsed = transactionParse(data);
    EXPECT_TRUE(parsed.lines.isEmpty());
    EXPECT_EQ(parsed.header.s, 0);
    EXPECT_EQ(parsed.header.c, emptyChecksum);
    EXPECT_FALSE(parsed.header.did);
    EXPECT_FALSE(parsed.header.p);
}

TEST(TransactionData, RoundTripReturnsHeaderAndChangesInOrder)
{
    const SyncTransactionDescription parsed = transactionParse(twoChanges());
    EXPECT_EQ(parsed.header.did, QStringLiteral("dev"));
    EXPECT_EQ(parsed.header.p, QStringLiteral("prev"));
    EXPECT_EQ(parsed.header.t, 1700000000);
    EXPECT_EQ(parsed.header.v, 1);
    ASSERT_EQ(parsed.lines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QVariantMap line = parsed.lines.at(i).toMap();
        EXPECT_EQ(line.value(QStringLiteral("_id")), QStringLiteral("id%1").arg(i + 1));
        EXPECT_EQ(line.value(QStringLiteral("_v")), qint64(i + 1));
        EXPECT_EQ(line.value(QStringLiteral("title")), QStringLiteral("a/b"));
        EXPECT_EQ(vqJSONKindOf(line.value(QStringLiteral("note"))), VqJSONKind::null);
    }
    EXPECT_TRUE(parsed.isIntact());
}

TEST(TransactionInitalChanges, DropsUntypedChangesAndFillsDefaults)
{
    LogCapture log;
    // Taken before the call, so the times filled in by the writer, in whole seconds, can be equal
    // to it but not earlier.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QVariantMap kept {{QStringLiteral("_type"), QStringLiteral("tag")},
                            {QStringLiteral("_id"), QStringLiteral("keep")},
                            {QStringLiteral("_v"), 3},
                            {QStringLiteral("_deleted"), true},
                            {QStringLiteral("created"), 5},
                            {QStringLiteral("gone"), QVariant()}};
    // Of these five entries the first three have no `_type` and are dropped. The fourth has a
    // `_type` but a `_v` given as text and a `_deleted` given as a number; the fifth is complete.
    const QByteArray data
        = transactionInitalChanges({QStringLiteral("not a change"), QVariantMap(),
                                    QVariantMap {{QStringLiteral("title"), QStringLiteral("x")}},
                                    QVariantMap {{QStringLiteral("_type"), QStringLiteral("doc")},
                                                 {QStringLiteral("_v"), QStringLiteral("3")},
                                                 {QStringLiteral("_deleted"), 1}},
                                    kept},
                                   QStringLiteral("infohash"));
    const SyncTransactionDescription parsed = transactionParse(data);
    EXPECT_EQ(parsed.header.p, QStringLiteral("infohash"));
    // The device id is not an argument here: the function puts in this machine's own.
    EXPECT_EQ(parsed.header.did, vqDeviceId());
    EXPECT_GE(parsed.header.t, before);
    ASSERT_EQ(parsed.lines.size(), 2);

    const QVariantMap filled = parsed.lines.at(0).toMap();
    // The entry had no `_id`, so a new one of 26 characters was made for it.
    EXPECT_EQ(filled.value(QStringLiteral("_id")).toString().size(), 26);
    // Values of the wrong type are replaced by the default, not converted: the text "3" becomes 0,
    // and the number 1 for `_deleted` becomes false.
    EXPECT_EQ(filled.value(QStringLiteral("_v")), qint64(0));
    EXPECT_EQ(filled.value(QStringLiteral("_deleted")), false);
    EXPECT_GE(filled.value(QStringLiteral("created")).toLongLong(), before);

    const QVariantMap same = parsed.lines.at(1).toMap();
    EXPECT_EQ(same.value(QStringLiteral("_id")), QStringLiteral("keep"));
    EXPECT_EQ(same.value(QStringLiteral("_v")), qint64(3));
    EXPECT_EQ(same.value(QStringLiteral("_deleted")), true);
    EXPECT_EQ(same.value(QStringLiteral("created")), qint64(5));
    // A null member is dropped here, whereas `transactionData` writes it as `null`.
    EXPECT_FALSE(same.contains(QStringLiteral("gone")));

    const QStringList warnings = log.messages(VqLogLevel_warning);
    // Three entries were dropped but two warnings are expected, so one of them goes without a
    // warning.
    ASSERT_EQ(warnings.size(), 2);
    for (const QString &warning : warnings)
        EXPECT_TRUE(warning.startsWith(QStringLiteral("Skipping change without _type: ")));
}

TEST(TransactionParse, ErrorsComeInTheirOrder)
{
    const QByteArray lines = QByteArrayLiteral("{\"a\":1}");
    const QByteArray good = goodHeader(lines);
    QByteArray altered = lines;
    // Index 5 of `{"a":1}` is the digit. The result is still valid JSON of 7 bytes, so the length
    // check passes and the checksum alone can tell.
    altered[5] = '2';
    const struct
    {
        const char *name;
        QByteArray data;
        Code code;
        // True when lenient parsing ends with the same code. False marks the errors it tolerates,
        // a wrong length and a wrong checksum, for which it must return a result.
        bool alsoLenient;
    } cases[] = {
        {"empty", {}, Code::missingData, true},
        {"only line feeds", "\n\n\n", Code::invalidHeader, true},
        {"header without line feed", good, Code::invalidHeader, true},
        {"header not JSON", withHeader("{\"c\":", lines), Code::invalidHeader, true},
        {"header an array", withHeader("[1]", lines), Code::invalidHeader, true},
        {"header without v", withHeader(goodHeader(lines).replace(",\"v\":1", ""), lines),
         Code::invalidHeader, true},
        {"fractional t", withHeader(goodHeader(lines).replace("\"t\":1", "\"t\":1.5"), lines),
         Code::invalidHeader, true},
        {"s as text", withHeader(goodHeader(lines).replace("\"s\":7", "\"s\":\"7\""), lines),
         Code::invalidHeader, true},
        // NUL padding, as a crash leaves it, is no valid end of the header.
        {"header padded with NUL", withHeader(goodHeader(lines) + QByteArray(4, '\0'), lines),
         Code::invalidHeader, true},
        // A bad header wins over a wrong length, a wrong length over a wrong checksum.
        {"bad header and wrong length", withHeader("{\"c\":\"x\",\"s\":99,\"t\":1}", lines),
         Code::invalidHeader, true},
        {"wrong length and checksum", withHeader("{\"c\":\"x\",\"s\":99,\"t\":1,\"v\":1}", lines),
         Code::dataCorruption, false},
        {"one byte removed", withHeader(goodHeader(lines), lines.chopped(1)), Code::dataCorruption,
         false},
        {"one byte altered", withHeader(goodHeader(lines), altered), Code::invalidChecksum, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(parseError(test.data, SyncTransactionParsing::strict), test.code);
        const std::optional<Code> lenient = parseError(test.data, SyncTransactionParsing::lenient);
        if (test.alsoLenient)
            EXPECT_EQ(lenient, test.code);
        else
            EXPECT_EQ(lenient, std::nullopt);
    }
}

TEST(TransactionParse, ErrorTextIsTheCaseName)
{
    EXPECT_STREQ(SyncTransactionError(Code::invalidChecksum).what(), "invalidChecksum");
    EXPECT_STREQ(SyncTransactionError(Code::missingData).what(), "missingData");
}

TEST(TransactionParse, HeaderVersionAndUnknownKeysAreNotExamined)
{
    // `c` and `s` cover the bytes after the header's line feed, so the header can be edited
    // without computing them again.
    const QByteArray lines = QByteArrayLiteral("{\"a\":1}");
    const QByteArray header = goodHeader(lines).replace("\"v\":1", "\"v\":2,\"zz\":[1]");
    EXPECT_EQ(transactionParse(withHeader(header, lines)).header.v, 2);
}

TEST(TransactionParse, SkipsEmptyLinesThatStillCountInSizeAndChecksum)
{
    // These are 13 bytes, counting the empty line and the last line feed. The two line feeds put
    // before the header below are skipped and belong to neither `s` nor `c`.
    const QByteArray lines = QByteArrayLiteral("{\"a\":1}\n\n[2]\n");
    const SyncTransactionDescription parsed
        = transactionParse("\n\n" + withHeader(goodHeader(lines), lines));
    ASSERT_EQ(parsed.lines.size(), 2);
    EXPECT_EQ(parsed.lines.at(1), QVariant(QVariantList {qint64(2)}));
    // Without the empty lines the header no longer fits.
    EXPECT_EQ(
        parseError(withHeader(goodHeader(lines), "{\"a\":1}\n[2]"), SyncTransactionParsing::strict),
        Code::dataCorruption);
}

TEST(TransactionParse, StrictFailsOnAChangeLineThatIsNoObjectOrArray)
{
    // The number and the text are valid JSON but no change. The last sample needs its explicit
    // length of 15, or the array would end at the NUL; a NUL does not separate lines, so the two
    // objects count as one bad line.
    for (const QByteArray &bad :
         {QByteArrayLiteral("{\"a\":"), QByteArrayLiteral("5"), QByteArrayLiteral("\"text\""),
          QByteArray("{\"b\":2}\0{\"c\":3}", 15)}) {
        SCOPED_TRACE(bad.constData());
        const QByteArray lines = "{\"a\":1}\n" + bad + "\n[3]";
        // The header is made from the damaged lines, so length and checksum fit and the failure
        // can come only from reading the line itself.
        const QByteArray data = withHeader(goodHeader(lines), lines);
        EXPECT_THROW(transactionParse(data), VqJSONError);
        const SyncTransactionDescription lenient
            = transactionParse(data, SyncTransactionParsing::lenient);
        EXPECT_EQ(lenient.lines.size(), 2);
        EXPECT_EQ(lenient.skippedLines, 1);
        EXPECT_FALSE(lenient.tolerated);
        // One skipped line is enough to make the result not intact, even though `tolerated` is
        // empty.
        EXPECT_FALSE(lenient.isIntact());
    }
}

TEST(TransactionParse, LenientReturnsTheWholeLinesOfACutFileAndSaysWhatItTolerated)
{
    const QByteArray whole = twoChanges();
    // Cutting 20 bytes leaves 40 of the second line's 60, ending inside its `note` member. The
    // file is now 101 bytes of changes against an `s` of 121, and the cut line is counted as
    // skipped.
    const SyncTransactionDescription cut
        = transactionParse(whole.chopped(20), SyncTransactionParsing::lenient);
    ASSERT_EQ(cut.lines.size(), 1);
    EXPECT_EQ(cut.lines.at(0).toMap().value(QStringLiteral("_id")), QStringLiteral("id1"));
    EXPECT_EQ(cut.tolerated, Code::dataCorruption);
    EXPECT_EQ(cut.skippedLines, 1);

    QByteArray altered = whole;
    // The third byte from the end is the `b` of the last title, so the line stays valid JSON of
    // the same length and just the checksum differs.
    altered[altered.size() - 3] = 'X';
    const SyncTransactionDescription changed
        = transactionParse(altered, SyncTransactionParsing::lenient);
    EXPECT_EQ(changed.tolerated, Code::invalidChecksum);
    EXPECT_FALSE(changed.isIntact());
    EXPECT_TRUE(transactionParse(whole, SyncTransactionParsing::lenient).isIntact());
}

// Files from other machines may be cut, huge or garbage: every one ends in an error, never a
// crash, and strict parsing never accepts a damaged file.
TEST(TransactionParseHostile, EveryTruncationFailsStrictlyAndNeverCrashesLeniently)
{
    const QByteArray whole = twoChanges();
    // Stops one byte short of the whole file, which is valid. Length 0 is the empty file.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const QByteArrayView prefix(whole.constData(), length);
        EXPECT_ANY_THROW(transactionParse(prefix));
        // Lenient parsing may refuse a prefix whose header is incomplete; once it returns a
        // result, that must not claim to be intact. Another type of exception would escape and
        // fail the test.
        try {
            const SyncTransactionDescription lenient
                = transactionParse(prefix, SyncTransactionParsing::lenient);
            EXPECT_FALSE(lenient.isIntact());
        } catch (const SyncTransactionError &) { }
    }
}

TEST(TransactionParseHostile, OversizedAndDeeplyNestedInputEndsInAnError)
{
    const QByteArray hugeLine(64 * 1024 * 1024, 'a');
    EXPECT_EQ(parseError(hugeLine, SyncTransactionParsing::strict), Code::invalidHeader);
    EXPECT_EQ(parseError(hugeLine + '\n', SyncTransactionParsing::strict), Code::invalidHeader);

    // The brackets balance, so as a change line this is an array refused for its depth and not for
    // its syntax.
    const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
    EXPECT_EQ(parseError(withHeader(deep, {}), SyncTransactionParsing::lenient),
              Code::invalidHeader);
    const QByteArray data = withHeader(goodHeader(deep), deep);
    EXPECT_THROW(transactionParse(data), VqJSONError);
    EXPECT_EQ(transactionParse(data, SyncTransactionParsing::lenient).skippedLines, 1);

    // A header claiming an absurd size is a corrupt file, not an allocation.
    const QByteArray lines = QByteArrayLiteral("{}");
    EXPECT_EQ(
        parseError(
            withHeader(goodHeader(lines).replace("\"s\":2", "\"s\":9223372036854775807"), lines),
            SyncTransactionParsing::strict),
        Code::dataCorruption);
}

TEST(TransactionParseHostile, RandomBytesEndInAnError)
{
    // The fixed seed repeats the same inputs from run to run, so a failing round can be found
    // again by its traced number.
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 400);
    // Even rounds draw from characters common in JSON, which get further into the parser than the
    // raw bytes of odd rounds.
    const QByteArray alphabet = QByteArrayLiteral("{}[]\":,\n0123456789.-etrufalsn\\ ");
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    for (int round = 0; round < 2000; ++round) {
        QByteArray data;
        const int size = length(random);
        for (int i = 0; i < size; ++i)
            data.append(round % 2 ? char(byte(random)) : alphabet.at(pick(random)));
        SCOPED_TRACE(round);
        EXPECT_ANY_THROW(transactionParse(data));
        // With a valid header the checks pass only when the bytes are right; the change lines
        // are then garbage that lenient parsing skips and strict parsing refuses.
        const QByteArray framed = withHeader(goodHeader(data), data);
        // Strict parsing may also succeed here: zero random bytes after a fitting header are a
        // valid empty transaction. A `SyncTransactionError` is not caught, since the header fits.
        try {
            transactionParse(framed, SyncTransactionParsing::lenient);
            transactionParse(framed);
        } catch (const VqJSONError &) { }
    }
}
