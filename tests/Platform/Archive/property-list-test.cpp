/*
 * Checks that property lists survive reading and writing in binary and XML form, and that damaged
 * or oversized input ends in an ArchiveError. One table of values, expectedValues, is compared
 * with both fixtures and with what the writer produces, through a comparison that is strict about
 * types. The failure tests feed cut, altered or hand-built bytes to the reader, mostly through
 * readError, which turns the exception into a code to compare. Limits on size, object count and
 * depth are tested with input that goes past them.
 */
#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/plist-uid.h"
#include "Platform/Archive/property-list.h"
#include "archive-fixtures.h"

#include <QDateTime>
#include <QSize>
#include <bit>
#include <gtest/gtest.h>
#include <limits>

namespace {

using platform::ArchiveError;
using platform::PlistUid;
using platform::PropertyListFormat;
using platform::propertyListFromData;

// Holds what both forms can carry, so the date has whole seconds and the UID is added by the tests
// of the binary form. The large number needs more than the 53 bits of a double: a detour through
// one would lose the final 5. The bytes are given with their length because the first is a NUL,
// where a C string would end.
QVariantMap expectedValues()
{
    return {
        {QStringLiteral("text"), QStringLiteral("Grüße, receipt №7")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("count"), qint64(42)},
        {QStringLiteral("negative"), qint64(-17)},
        {QStringLiteral("large"), qint64((1LL << 62) + 5)},
        {QStringLiteral("ratio"), 2.5},
        {QStringLiteral("bytes"), QByteArray("\x00\x01\xfe\xff", 4)},
        {QStringLiteral("when"), QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15), Qt::UTC)},
        {QStringLiteral("list"),
         QVariantList {qint64(1), QStringLiteral("two"), QVariantList {3.5, false}, QVariantMap()}},
        {QStringLiteral("nested"),
         QVariantMap {
             {QStringLiteral("inner"),
              QVariantMap {{QStringLiteral("deeper"), QVariantList {QStringLiteral("x")}}}}}},
    };
}

// Compares type by type, so that an integer read as a double is caught.
void expectSameTree(const QVariant &actual, const QVariant &expected, const QString &path = {})
{
    ASSERT_EQ(actual.metaType(), expected.metaType()) << path.toStdString();
    if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap a = actual.toMap(), e = expected.toMap();
        ASSERT_EQ(a.keys(), e.keys()) << path.toStdString();
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSameTree(a.value(it.key()), it.value(), path + QLatin1Char('/') + it.key());
    } else if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList a = actual.toList(), e = expected.toList();
        ASSERT_EQ(a.size(), e.size()) << path.toStdString();
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSameTree(a.at(i), e.at(i), path + QLatin1Char('/') + QString::number(i));
    } else {
        EXPECT_EQ(actual, expected) << path.toStdString();
    }
}

TEST(PropertyList, BinaryAndXmlFixturesReadTheSameValues)
{
    QVariantMap binaryExpected = expectedValues();
    binaryExpected.insert(QStringLiteral("ref"), QVariant::fromValue(PlistUid {7}));
    expectSameTree(propertyListFromData(archivetest::fixture(QStringLiteral("values.bplist"))),
                   binaryExpected);
    expectSameTree(propertyListFromData(archivetest::fixture(QStringLiteral("values.xml"))),
                   expectedValues());
}

TEST(PropertyList, WritesWhatItReadsInBothForms)
{
    QVariantMap values = expectedValues();
    values.insert(QStringLiteral("ref"), QVariant::fromValue(PlistUid {7}));
    // Found without its namespace through the type of its second argument, which belongs to
    // platform.
    const QByteArray binary = dataFromPropertyList(values, PropertyListFormat::binary);
    EXPECT_TRUE(binary.startsWith("bplist00"));
    expectSameTree(propertyListFromData(binary), values);

    // The UID is part of the binary comparison only and is taken out before the XML one.
    values.remove(QStringLiteral("ref"));
    const QByteArray xml = dataFromPropertyList(values, PropertyListFormat::xml);
    EXPECT_TRUE(xml.startsWith("<?xml"));
    expectSameTree(propertyListFromData(xml), values);
}

// A value that takes up most of the list, alone or beside a short one, is no damage.
TEST(PropertyList, ALongTextOrDataAloneReadsBack)
{
    // The two texts differ in how the binary form stores them: plain ASCII takes a byte for each
    // character, the other two bytes, so 400 in all. Three of the values stand alone, without a
    // list or dictionary around them.
    const QVariant values[] = {
        QString(200, QLatin1Char('^')),
        QString(200, QChar(0x00e4)),
        QByteArray(300, '\x7f'),
        QVariantList {QString(150, QLatin1Char('x')), qint64(1)},
    };
    for (const QVariant &value : values) {
        for (const auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
            SCOPED_TRACE(int(format));
            expectSameTree(propertyListFromData(dataFromPropertyList(value, format)), value);
        }
    }
}

TEST(PropertyList, DatesKeepMillisecondsInBinaryAndWholeSecondsInXml)
{
    const QDateTime before2001(QDate(1990, 5, 6), QTime(1, 2, 3, 250), Qt::UTC);
    const QDateTime after2001(QDate(2024, 5, 6), QTime(1, 2, 3, 750), Qt::UTC);
    const QVariantList dates {before2001, after2001};
    const QVariantList binary
        = propertyListFromData(dataFromPropertyList(dates, PropertyListFormat::binary)).toList();
    const QVariantList xml
        = propertyListFromData(dataFromPropertyList(dates, PropertyListFormat::xml)).toList();
    ASSERT_EQ(binary.size(), 2);
    ASSERT_EQ(xml.size(), 2);
    EXPECT_EQ(binary.at(0).toDateTime(), before2001);
    EXPECT_EQ(binary.at(1).toDateTime(), after2001);
    // XML rounds to the nearest second and does not cut off: 3.250 goes down to 3 and 3.750 goes
    // up to 4.
    EXPECT_EQ(xml.at(0).toDateTime(), before2001.addMSecs(-250));
    EXPECT_EQ(xml.at(1).toDateTime(), after2001.addMSecs(250));
}

// Milliseconds that are no binary fractions come back as written, before and after 2001.
TEST(PropertyList, BinaryDatesKeepEveryMillisecond)
{
    for (const QDate day : {QDate(1990, 5, 6), QDate(2024, 5, 6)}) {
        // Fractions such as 0.001 have no exact double, so the stored seconds are slightly off and
        // the reader must round to the millisecond. Before 2001 the seconds are negative, where
        // cutting off would err the other way.
        for (const int msec : {1, 99, 680, 999}) {
            const QDateTime date(day, QTime(1, 2, 3, msec), Qt::UTC);
            EXPECT_EQ(propertyListFromData(dataFromPropertyList(date, PropertyListFormat::binary))
                          .toDateTime(),
                      date);
        }
    }
}

TEST(PropertyList, WritesOtherIntegerTypesAsIntegers)
{
    // A short has no QVariant constructor of its own and would turn into an int, hence fromValue.
    // The reader gives back qint64 whatever the width that was written.
    const QVariantList in {int(-3), uint(4), QVariant::fromValue<short>(5)};
    const QVariant out = propertyListFromData(dataFromPropertyList(in, PropertyListFormat::binary));
    expectSameTree(out, QVariantList {qint64(-3), qint64(4), qint64(5)});
}

TEST(PropertyList, RefusesValuesWithoutPropertyListForm)
{
    // The null is tried both alone and inside a list, and the last case has a supported type but
    // holds no valid date.
    const QVariantList cases {QVariant(), QVariant::fromValue(QSize(1, 2)),
                              QVariantList {QVariant()}, QDateTime()};
    for (const QVariant &value : cases) {
        try {
            dataFromPropertyList(value, PropertyListFormat::xml);
            ADD_FAILURE() << "accepted " << value.typeName();
        } catch (const ArchiveError &error) {
            EXPECT_EQ(error.code(), ArchiveError::Code::unsupportedValue);
        }
    }
}

// Returns the code of the error that reading raises. If nothing is raised, the failure is already
// recorded and the returned code merely fills the return type; a caller that expects malformed
// then compares equal, but its test fails all the same.
ArchiveError::Code readError(const QByteArray &data,
                             const platform::PropertyListLimits &limits = {})
{
    try {
        propertyListFromData(data, limits);
    } catch (const ArchiveError &error) {
        EXPECT_FALSE(error.message().isEmpty());
        return error.code();
    }
    ADD_FAILURE() << "read without error";
    return ArchiveError::Code::malformed;
}

TEST(PropertyList, DamagedInputGivesErrors)
{
    const QByteArray good = archivetest::fixture(QStringLiteral("values.bplist"));
    EXPECT_EQ(readError(QByteArray()), ArchiveError::Code::malformed);
    EXPECT_EQ(readError("not a plist at all"), ArchiveError::Code::malformed);
    EXPECT_EQ(readError("bplist00"), ArchiveError::Code::malformed);
    // Every truncation and every single-byte flip of a valid file is refused or read, never a
    // crash.
    for (qsizetype size = 0; size < good.size(); ++size)
        EXPECT_EQ(readError(good.left(size)), ArchiveError::Code::malformed) << size;
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (const char flip : {char(0xff), char(0x80), char(0x01)}) {
            QByteArray damaged = good;
            damaged[i] = char(damaged[i] ^ flip);
            // An altered byte may still give a valid list, for instance with another letter in a
            // text, so no code is expected. Just ArchiveError is caught: an exception of another
            // type would fail the test.
            try {
                propertyListFromData(damaged);
            } catch (const ArchiveError &) { }
        }
    }
    // A NUL in a text or key is no property-list text.
    for (const char *text : {"<plist><dict><key>a&#0;b</key><true/></dict></plist>",
                             "<plist><string>a&#x0;b</string></plist>"}) {
        try {
            propertyListFromData(text);
        } catch (const ArchiveError &) { }
    }
    const QByteArray xml = archivetest::fixture(QStringLiteral("values.xml"));
    EXPECT_EQ(readError(xml.left(xml.size() / 2)), ArchiveError::Code::malformed);
    // A cut near the end may drop no more than trailing white space, so here too both outcomes are
    // accepted, unlike the cut at half length above.
    for (qsizetype size = 0; size < xml.size(); size += 7) {
        try {
            propertyListFromData(xml.left(size));
        } catch (const ArchiveError &) { }
    }
    for (qsizetype i = 0; i < xml.size(); ++i) {
        QByteArray damaged = xml;
        // Odd positions get the start of a tag and even ones a NUL, to disturb both the markup and
        // the text.
        damaged[i] = i % 2 ? '<' : '\0';
        try {
            propertyListFromData(damaged);
        } catch (const ArchiveError &) { }
    }
}

// The stored seconds are a double: one that no date of the reader's range has is damage, not
// some other date.
TEST(PropertyList, RefusesBinaryDatesOutOfRange)
{
    const QByteArray good = dataFromPropertyList(
        QDateTime(QDate(2024, 5, 6), QTime(1, 2, 3), Qt::UTC), PropertyListFormat::binary);
    // Eight bytes of header come first, then the date's marker at index 8, so the double fills
    // bytes 9 to 16. The test overwrites them and relies on this position.
    ASSERT_EQ(good.at(8), '\x33'); // the date is the first object
    // 2147483647 is 2^31 - 1 and is already refused, while -2147483649 is one below -2^31. The
    // huge values and infinity would be undefined behaviour if cast to an integer before a range
    // check, and NaN makes each ordered comparison false, so a check for too small or too large
    // alone would let it through.
    for (const double seconds :
         {1.5e87, -1.5e87, 2147483647.0, -2147483649.0, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        QByteArray damaged = good;
        const quint64 bits = std::bit_cast<quint64>(seconds);
        // The bytes are stored with the highest first: i = 0 takes the top eight bits with a shift
        // of 56, i = 7 the lowest with a shift of 0.
        for (int i = 0; i < 8; ++i)
            damaged[9 + i] = char(bits >> (56 - 8 * i));
        EXPECT_EQ(readError(damaged), ArchiveError::Code::malformed) << seconds;
    }
}

TEST(PropertyList, BoundsDepthSizeAndCount)
{
    EXPECT_EQ(readError(archivetest::fixture(QStringLiteral("deep-10000.bplist"))),
              ArchiveError::Code::tooDeep);
    QByteArray deepXml("<?xml version=\"1.0\"?><plist version=\"1.0\">");
    deepXml += QByteArray("<array>").repeated(10000) + QByteArray("</array>").repeated(10000);
    deepXml += "</plist>";
    EXPECT_EQ(readError(deepXml), ArchiveError::Code::tooDeep);

    const QByteArray good = archivetest::fixture(QStringLiteral("values.bplist"));
    platform::PropertyListLimits small;
    // One byte below the real size, so the limit is tested right at its edge.
    small.maxBytes = good.size() - 1;
    EXPECT_EQ(readError(good, small), ArchiveError::Code::tooLarge);
    platform::PropertyListLimits few;
    // The list has twelve entries at its top level alone, so five objects are exceeded in either
    // form.
    few.maxObjects = 5;
    EXPECT_EQ(readError(good, few), ArchiveError::Code::tooLarge);
    EXPECT_EQ(readError(archivetest::fixture(QStringLiteral("values.xml")), few),
              ArchiveError::Code::tooLarge);

    // Wraps an empty list 600 times. The writer has a depth limit as the reader has, so a deeply
    // nested value ends in an error and not in endless recursion.
    QVariant nested = QVariantList();
    for (int i = 0; i < 600; ++i)
        nested = QVariantList {nested};
    try {
        dataFromPropertyList(nested, PropertyListFormat::binary);
        ADD_FAILURE() << "wrote a value nested too deep";
    } catch (const ArchiveError &error) {
        EXPECT_EQ(error.code(), ArchiveError::Code::tooDeep);
    }
}

TEST(PropertyList, RefusesBinaryReferenceCycles)
{
    // Hand-made: object 0 is an array whose one element is object 0 itself.
    QByteArray data("bplist00");
    data += QByteArray::fromHex("a100");
    data += char(8); // offset table: object 0 at offset 8
    // The array takes offsets 8 and 9, so the one-byte offset table stands at 10, and the final
    // eight bytes name that place as 0x0a. Before it come the count of objects, 1, and the index
    // of the top object, 0.
    data += QByteArray::fromHex("000000000000"
                                "0101"
                                "0000000000000001"
                                "0000000000000000"
                                "000000000000000a");
    EXPECT_EQ(readError(data), ArchiveError::Code::referenceCycle);
}

} // namespace
