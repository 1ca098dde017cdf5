/*
 * Checks the store that hands binary data to scripts in base64 chunks, first directly in C++ and
 * then through script functions. The first two tests use a registry of their own and compare its
 * answers and log lines. The other two let JavascriptApi register bytes in the shared registry
 * under an identifier, pass the resulting script object to a host function and compare what the
 * script read. Because that registry outlives a test, an identifier still stored at the end is
 * removed there.
 */
#include "Javascript/data-registry.h"
#include "Javascript/javascript-api.h"
#include "Javascript/off-main-thread.h"
#include "Javascript/qt-printers.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>
#include <limits>

namespace {
// Each byte is the digit of its own offset, so a chunk's text shows which range was read.
const QByteArray tenBytes = QByteArrayLiteral("0123456789");
} // namespace

TEST(DataRegistryTest, ChunksAreRangesOfTheStoredBytes)
{
    DataRegistry registry;
    LogCapture log;
    registry.store(tenBytes, QStringLiteral("ten"));
    registry.store(QByteArray(), QStringLiteral("empty"));
    EXPECT_EQ(registry.size(QStringLiteral("ten")), 10);
    EXPECT_EQ(registry.size(QStringLiteral("unknown")), std::nullopt);

    EXPECT_EQ(registry.getChunk(QStringLiteral("ten"), 0, 4),
              QString::fromLatin1(QByteArray("0123").toBase64()));
    // A range that runs past the end is cut to the stored bytes: offset 8 with length 4 gives
    // "89", which is "ODk=" in base64.
    EXPECT_EQ(registry.getChunk(QStringLiteral("ten"), 8, 4), QStringLiteral("ODk="));
    // A length of 0 at a valid offset is a valid request with empty text, not a refusal.
    EXPECT_EQ(registry.getChunk(QStringLiteral("ten"), 0, 0), QString());
    // The largest length is accepted at offset 0, because 0 plus the maximum still fits in qint64;
    // the same length at offset 5 is refused in the next test.
    EXPECT_EQ(registry.getChunk(QStringLiteral("ten"), 0, std::numeric_limits<qint64>::max()),
              QString::fromLatin1(tenBytes.toBase64()));

    const QStringList debug = log.messages(VqLogLevel_debug);
    EXPECT_TRUE(debug.contains(QStringLiteral("#js Stored data object 'ten' (10 bytes)")));
    // The logged end is exclusive and already cut to the size, hence 8-10 rather than 8-12 for the
    // second chunk.
    EXPECT_TRUE(debug.contains(QStringLiteral("#js Retrieved chunk from 'ten': 0-4 (4 bytes)")));
    EXPECT_TRUE(debug.contains(QStringLiteral("#js Retrieved chunk from 'ten': 8-10 (2 bytes)")));
}

TEST(DataRegistryTest, InvalidRequestsAreRefusedAndLogged)
{
    DataRegistry registry;
    registry.store(tenBytes, QStringLiteral("ten"));
    registry.store(QByteArray(), QStringLiteral("empty"));
    constexpr qint64 maximum = std::numeric_limits<qint64>::max();
    // An offset equal to the size is out of range, so the empty object refuses even offset 0 with
    // length 0. For offset 5 the sum with the maximum length would overflow qint64, and the
    // request is refused instead of being cut.
    const struct
    {
        const char *identifier;
        qint64 offset;
        qint64 length;
    } cases[] = {
        {"ten", 10, 1},  {"ten", -1, 1},  {"ten", 0, -1},    {"ten", 5, maximum},
        {"empty", 0, 1}, {"empty", 0, 0}, {"unknown", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.identifier << " " << c.offset << " " << c.length);
        // A new capture for each case lets the exact list comparison see that case's single
        // warning.
        LogCapture log;
        const QString identifier = QString::fromUtf8(c.identifier);
        EXPECT_EQ(registry.getChunk(identifier, c.offset, c.length), std::nullopt);
        EXPECT_EQ(log.messages(VqLogLevel_warning),
                  QStringList(QStringLiteral("#js Invalid chunk request for '%1': offset=%2, "
                                             "length=%3")
                                  .arg(identifier)
                                  .arg(c.offset)
                                  .arg(c.length)));
    }

    LogCapture log;
    // Removing an identifier that is already gone is harmless and logs the same line again.
    registry.remove(QStringLiteral("ten"));
    registry.remove(QStringLiteral("ten"));
    EXPECT_EQ(registry.getChunk(QStringLiteral("ten"), 0, 1), std::nullopt);
    EXPECT_EQ(log.messages(VqLogLevel_debug),
              QStringList({QStringLiteral("#js Removed data object 'ten'"),
                           QStringLiteral("#js Removed data object 'ten'")}));
}

TEST(DataObjectTest, ScriptReadsRegisteredBytesInChunks)
{
    JavascriptApi api(QStringLiteral("engine-test"), QStringLiteral("js-test"));
    QByteArray bytes;
    // The bytes run from 0xf6 to 0xff.
    for (int i = 0; i < 10; ++i)
        bytes.append(char(0xf6 + i)); // not text: every byte value must survive
    const platform::JSValue data = api.createNativeDataObject(bytes, QStringLiteral("chunks"));
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(DataRegistry::shared().size(QStringLiteral("chunks")), 10);

    // The blocking call is refused on the main thread, so it runs on another one.
    const std::optional<QVariantMap> result = offMainThread([&] {
        return api.callBlockingReturningObject(QStringLiteral("hostReadChunks"),
                                               {QVariant::fromValue(data), 4});
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value(QStringLiteral("id")), QStringLiteral("chunks"));
    EXPECT_EQ(result->value(QStringLiteral("size")), qint64(10));
    QByteArray joined;
    QList<qint64> lengths;
    for (const QVariant &chunk : result->value(QStringLiteral("chunks")).toList()) {
        const QVariantMap map = chunk.toMap();
        // Chunks must join without gaps: the offsets have to be 0, 4 and 8, the number of bytes
        // collected before each.
        EXPECT_EQ(map.value(QStringLiteral("offset")).toLongLong(), joined.size());
        joined += QByteArray::fromBase64(map.value(QStringLiteral("data")).toString().toLatin1());
        lengths.append(map.value(QStringLiteral("actualLength")).toLongLong());
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(lengths, QList<qint64>({4, 4, 2}));
    EXPECT_EQ(result->value(QStringLiteral("pastEndIsNull")), true);
    EXPECT_EQ(result->value(QStringLiteral("afterCleanupIsNull")), true);
    EXPECT_EQ(DataRegistry::shared().size(QStringLiteral("chunks")), std::nullopt);

    // A released object stays released, even when its identifier is stored again.
    DataRegistry::shared().store(bytes, QStringLiteral("chunks"));
    // The script object from before the cleanup is passed again; it must answer null although its
    // identifier has data once more.
    const std::optional<QVariantMap> again
        = api.call(QStringLiteral("hostChunk"), {QVariant::fromValue(data), 0, 1});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value(QStringLiteral("chunk")).typeId(), QMetaType::Nullptr);
    DataRegistry::shared().remove(QStringLiteral("chunks"));
}

TEST(DataObjectTest, ChunkArgumentsMustBeNumbers)
{
    JavascriptApi api(QStringLiteral("engine-test"), QStringLiteral("js-test"));
    const platform::JSValue data = api.createNativeDataObject(tenBytes, QStringLiteral("args"));
    const auto chunk = [&](const QVariant &offset, const QVariant &length) {
        return api.call(QStringLiteral("hostChunk"), {QVariant::fromValue(data), offset, length})
            ->value(QStringLiteral("chunk"));
    };
    EXPECT_EQ(chunk(0, 0).toMap(),
              QVariantMap({{QStringLiteral("data"), QString()},
                           {QStringLiteral("offset"), qint64(0)},
                           {QStringLiteral("actualLength"), qint64(0)}}));
    // A fractional offset is truncated: 8.7 becomes 8, which leaves 2 of the 4 requested bytes.
    EXPECT_EQ(chunk(8.7, 4).toMap().value(QStringLiteral("actualLength")), qint64(2));

    LogCapture log;
    // Numeric text is not converted, 1e30 lies outside the range of qint64, and an invalid
    // QVariant reaches the script as undefined. Each gives null and one warning.
    EXPECT_EQ(chunk(QStringLiteral("1"), 4).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(chunk(1e30, 4).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(chunk(0, QVariant()).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 3);
    EXPECT_EQ(log.messages(VqLogLevel_warning).last(),
              QStringLiteral("#js Invalid chunk request for 'args': offset=0, length=undefined"));
    DataRegistry::shared().remove(QStringLiteral("args"));
}
