/*
 * Checks that reading a sync status by way of splitStatusHistory gives the same result as parsing
 * the whole JSON text. One sample status supplies the text for both tests. The first writes it
 * out, reads it back and looks at the two parts of the split. The second swaps in other history
 * values or damages the text around them, then compares syncStatusFromData with the general parse,
 * where a VqJSONError counts as an empty result.
 */
#include "Database/Sync/status-history-reader.h"
#include "Database/Sync/sync-records.h"
#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-writer.h"

#include <gtest/gtest.h>

namespace {

// The uid doc1 occurs only in the history, while the pending change uses rec9, so a test can
// search the remaining text for doc1 to see whether the history was taken out.
SyncStatus statusWithHistory()
{
    SyncStatus status;
    status.apiVersion = 5;
    status.lastSync = 1700000000;
    status.libraryUrl = QStringLiteral("file:///home/a/Library/");
    status.localClientId = QStringLiteral("c1");
    status.localIndex = 3;
    status.remoteClientIndex = {{QStringLiteral("c2"), 7}};
    status.pendingChanges
        = {{QStringLiteral("rec9"),
            {PendingChangeData {.uid = QStringLiteral("rec9"),
                                .change = {{QStringLiteral("amount"), VqAnyCodable(2.5)}},
                                .vtRemote = 2,
                                .transactionTimestamp = 1700000000,
                                .remoteClientId = QStringLiteral("c2"),
                                .transactionIndex = 4}}}};
    // Covers emptiness at each level: doc1 has numbers from two clients, doc2 a client with an
    // empty list, doc3 no clients at all. The round trip has to keep all three entries apart from
    // missing ones.
    status.entryTransactionHistory = QMap<QString, QMap<QString, QList<qint64>>> {
        {QStringLiteral("doc1"), {{QStringLiteral("c1"), {0, 2}}, {QStringLiteral("c2"), {5}}}},
        {QStringLiteral("doc2"), {{QStringLiteral("c2"), {}}}},
        {QStringLiteral("doc3"), {}}};
    return status;
}

// The general reading of the whole text, which the split reading must match in every case.
std::optional<SyncStatus> readTheGeneralWay(const QByteArray &text)
{
    try {
        return syncStatusFromJson(vqJSONDecodeObject(text));
    } catch (const VqJSONError &) {
        return std::nullopt;
    }
}

// Only VqJSONError becomes nullopt; another exception type would escape and fail the test.
std::optional<SyncStatus> readAsTheStatusFile(const QByteArray &text)
{
    try {
        return syncStatusFromData(text);
    } catch (const VqJSONError &) {
        return std::nullopt;
    }
}

} // namespace

TEST(StatusHistoryReader, TheWrittenFormIsReadStraightAndRoundTrips)
{
    const SyncStatus status = statusWithHistory();
    const QByteArray text = vqJSONEncodePretty(syncStatusJson(status));
    const std::optional<StatusHistorySplit> split = splitStatusHistory(text);
    // The equality checks below compare only the final status, so this is the line that shows the
    // pretty-printed text really took the split path.
    ASSERT_TRUE(split);
    EXPECT_EQ(split->history, *status.entryTransactionHistory);
    EXPECT_FALSE(split->rest.contains("doc1"));
    EXPECT_EQ(syncStatusFromData(text), status);
    EXPECT_EQ(syncStatusFromData(vqJSONEncode(syncStatusJson(status))), status);
}

// Texts that leave the written form: the split reading gives nothing and the general one
// decides, with the same status or the same failure.
TEST(StatusHistoryReader, AnyOtherFormIsLeftToTheGeneralReader)
{
    const QByteArray good = vqJSONEncode(syncStatusJson(statusWithHistory()));
    const QByteArray history = "\"entryTransactionHistory\":";
    // Replaces whatever stands between the history's colon and the lastSync member. This relies on
    // the compact writer putting no space after the colon, and a member sorting between the two
    // would be cut out along with the old history.
    const auto withHistory = [&](const QByteArray &value) {
        QByteArray text = good;
        const qsizetype at = text.indexOf(history) + history.size();
        // The member after the history in key order.
        const qsizetype next = text.indexOf(",\"lastSync\"");
        return text.left(at) + value + text.mid(next);
    };
    // The split flag says whether splitStatusHistory must accept the text, not whether the text is
    // valid: "null history" and "exponent" are well-formed JSON and still expect false.
    struct Case
    {
        const char *name;
        QByteArray text;
        bool split;
    };
    // Most cases change only the history value. The last four work on the whole text: good.mid(1)
    // drops the opening brace so that another history member can go in front, and good.left(size -
    // 1) drops the closing one.
    const Case cases[] = {
        {"written", good, true},
        {"empty history", withHistory("{}"), true},
        {"negative and zero", withHistory("{\"d\":{\"c\":[-0,0,-12]}}"), true},
        {"duplicate uid, the later wins", withHistory("{\"d\":{\"c\":[1]},\"d\":{\"c\":[2]}}"),
         true},
        {"null history", withHistory("null"), false},
        {"escaped key", withHistory("{\"d\\u0031\":{\"c\":[1]}}"), false},
        {"non-ASCII key", withHistory("{\"d\xc3\xa9\":{\"c\":[1]}}"), false},
        {"fraction", withHistory("{\"d\":{\"c\":[1.0]}}"), false},
        {"exponent", withHistory("{\"d\":{\"c\":[1e2]}}"), false},
        {"too long for 64 bits", withHistory("{\"d\":{\"c\":[123456789012345678901]}}"), false},
        {"leading zero", withHistory("{\"d\":{\"c\":[01]}}"), false},
        {"text number", withHistory("{\"d\":{\"c\":[\"1\"]}}"), false},
        {"numbers not in a list", withHistory("{\"d\":{\"c\":1}}"), false},
        {"unclosed", withHistory("{\"d\":{\"c\":[1]"), false},
        {"trailing comma", withHistory("{\"d\":{\"c\":[1,]}}"), false},
        {"second history member", "{\"entryTransactionHistory\":{\"a\":{\"c\":[1]}}," + good.mid(1),
         false},
        {"byte-order mark", "\xEF\xBB\xBF" + good, false},
        {"text after the object", good + " x", false},
        {"broken elsewhere", good.left(good.size() - 1), false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(splitStatusHistory(test.text).has_value(), test.split);
        // Two empty optionals compare equal, so a text that both readers reject passes here.
        EXPECT_EQ(readAsTheStatusFile(test.text), readTheGeneralWay(test.text));
    }
    // The loop would also pass if both readers failed on everything, so these two lines pin the
    // outcome itself: whole numbers including -0 are read, and 1.5 is rejected.
    EXPECT_TRUE(readAsTheStatusFile(withHistory("{\"d\":{\"c\":[-0,0,-12]}}")));
    EXPECT_FALSE(readAsTheStatusFile(withHistory("{\"d\":{\"c\":[1.5]}}")));
}
