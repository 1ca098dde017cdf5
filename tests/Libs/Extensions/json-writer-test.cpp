/*
 * Fixes the output of the JSON writers, which treat the same values differently. vqJSONString has
 * a text for every value tested, using null or a placeholder where JSON has no form.
 * vqJSONStringFromObject takes only trees that are JSON-ready and otherwise returns an empty
 * optional. vqJSONEncode uses the coder's forms for bytes and dates and throws for values it
 * cannot express. Expected texts are compared character by character, so spacing and order of
 * entries count.
 */
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"

#include <QDateTime>
#include <QSize>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace {

std::string canonical(const QVariant &value, bool omitNil = false)
{
    // As std::string, the result compares by content with a plain literal and prints readably when
    // a test fails.
    return vqJSONString(value, omitNil).toStdString();
}

QVariant decimal(const char *text)
{
    return QVariant::fromValue(*platform::Decimal::fromString(QString::fromLatin1(text)));
}

struct Rate : VqJSONEncodable
{
    double rate = 0;
    QVariant jsonValue() const override { return QVariantMap {{"rate", rate}}; }
};

QVariant rate(double value)
{
    Rate r;
    r.rate = value;
    return vqJSONEncodableVariant(r);
}

TEST(JSONString, CanonicalTextOfEachKind)
{
    // The float 0.1f is written from its own precision as 0.1; widened to a double first, it would
    // show further digits. Whole doubles stay in plain digits at least up to 2^53,
    // 9007199254740992, while 1e300 keeps its exponent. Bytes use URL-safe base64 without padding,
    // so "a" gives YQ. Dates lose their milliseconds here, and a QSize becomes a placeholder that
    // names its type.
    const struct
    {
        QVariant value;
        const char *text;
    } cases[] = {
        {QVariant(), "null"},
        {vqJSONNull(), "null"},
        {QVariantMap {}, "{}"},
        {QVariantList {}, "[]"},
        {QVariantMap {{"b", 1}, {"a", 2}}, R"({"a":2,"b":1})"},
        // Numbers stay numbers; only Booleans are written true and false.
        {QVariant(0), "0"},
        {QVariant(1), "1"},
        {QVariant(qint64(2)), "2"},
        {QVariant(1.0), "1"},
        {QVariant(true), "true"},
        {QVariant(false), "false"},
        {decimal("0"), "0"},
        {decimal("1"), "1"},
        {QVariant(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {QVariant(std::numeric_limits<quint64>::max()), "18446744073709551615"},
        {QVariant(0.1), "0.1"},
        {QVariant(0.1f), "0.1"},
        {QVariant(-2.5e-8), "-2.5e-08"},
        // Whole numbers in plain digits, as peers write the seconds of "created".
        {QVariant(1700000000.0), "1700000000"},
        {QVariant(-1700000000.0), "-1700000000"},
        {QVariant(1e15), "1000000000000000"},
        {QVariant(9007199254740991.0), "9007199254740991"},
        {QVariant(9007199254740992.0), "9007199254740992"},
        {QVariant(1e300), "1e+300"},
        {QVariant(1700000000.5), "1700000000.5"},
        {QVariant(16777216.0f), "16777216"},
        {QVariant(-0.0), "-0"},
        {decimal("123.450"), "123.45"},
        {decimal("-0.000001"), "-0.000001"},
        {decimal("12345678901234567890123456789.012345678"),
         "12345678901234567890123456789.012345678"},
        // Not finite: null keeps the text JSON.
        {QVariant(std::numeric_limits<double>::quiet_NaN()), "null"},
        {QVariant(std::numeric_limits<double>::infinity()), "null"},
        {QVariant::fromValue(platform::Decimal::notANumber()), "null"},
        {QString("a/b"), R"("a/b")"},
        {QString("line\nbreak\t\"q\"\\"), R"("line\nbreak\t\"q\"\\")"},
        {QString(QChar(0x01)) + QChar(0x1F), R"("\u0001\u001f")"},
        {QString::fromUtf8("Grüße €😀"), "\"Grüße €😀\""},
        {QByteArray("\xFB\xFF"), R"("-_8")"},
        {QByteArray("a"), R"("YQ")"},
        {QByteArray(), R"("")"},
        {QUrl("asset:///c1/3/a b.pdf?t=application/pdf"),
         R"("asset:///c1/3/a%20b.pdf?t=application/pdf")"},
        {QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8, 900), Qt::UTC),
         R"("2024-03-05 06:07:08 +0000")"},
        {QStringList {"x", "y"}, R"(["x","y"])"},
        {QVariantHash {{"z", 1}, {"m", 2}, {"a", 3}}, R"({"a":3,"m":2,"z":1})"},
        {rate(0.19), R"({"rate":0.19})"},
        {QVariantMap {{"19", rate(0.19)}, {"7", rate(0.07)}},
         R"({"19":{"rate":0.19},"7":{"rate":0.07}})"},
        {QSize(2, 3), "\"<QSize>\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonical(c.value), c.text) << c.text;
}

// In UTF-8, U+FF5E starts with the byte EF and U+1F600 with F0, so the former sorts first. In
// UTF-16 the latter starts with D83D, below FF5E, and comparing QStrings directly would turn the
// order round.
TEST(JSONString, EntriesSortByTheirWholeText)
{
    // By key, "a" comes before "a!"; by entry text, "a!" ('!' < '"') comes first.
    EXPECT_EQ(canonical(QVariantMap {{"a", 1}, {"a!", 2}}), R"({"a!":2,"a":1})");
    // Entry order is UTF-8 byte order, also where UTF-16 order differs (U+FF5E vs U+1F600).
    EXPECT_EQ(canonical(QVariantMap {{QString::fromUtf8("😀"), 1}, {QString::fromUtf8("～"), 2}}),
              "{\"～\":2,\"😀\":1}");
    // Nested objects are sorted too, each at its own depth.
    const QVariantMap nested {
        {"z", QVariantMap {{"b", 1}, {"a!", QVariantMap {{"y", 1}, {"x", 2}}}}},
        {"a", QVariantList {QVariantMap {{"d", 1}, {"c", 2}}}}};
    // Inside "z" the entry "a!" comes before "b", and within it "x" before "y", although both were
    // given the other way round.
    EXPECT_EQ(canonical(nested), R"({"a":[{"c":2,"d":1}],"z":{"a!":{"x":2,"y":1},"b":1}})");
}

TEST(JSONString, KeysAreEscapedLikeValues)
{
    const QVariantMap map {{"q\"k", 1}, {"b\\s", 2}, {"n\nl", 3}, {"s/l", 4}};
    EXPECT_EQ(canonical(map), R"({"b\\s":2,"n\nl":3,"q\"k":1,"s/l":4})");
}

// Only an invalid QVariant counts as absent; an explicit vqJSONNull is written as null in both
// modes. Dropping an element moves the later ones forward, so the map goes from index 2 to index
// 1, and it stays as {} after losing its only entry.
TEST(JSONString, OmitNilDropsAbsentEntriesAndElementsAtEveryDepth)
{
    const QVariantMap value {{"a", QVariant()},
                             {"b", vqJSONNull()},
                             {"c", QVariantList {1, QVariant(), QVariantMap {{"d", QVariant()}}}}};
    EXPECT_EQ(canonical(value, false), R"({"a":null,"b":null,"c":[1,null,{"d":null}]})");
    EXPECT_EQ(canonical(value, true), R"({"b":null,"c":[1,{}]})");
}

TEST(JSONQuoted, EscapesAsTheWriterDoes)
{
    EXPECT_EQ(vqJSONQuoted(u"").toStdString(), R"("")");
    // Carriage return, backspace and form feed have short escapes, and the slash is left as it is.
    EXPECT_EQ(vqJSONQuoted(u"a/\"b\"\r\b\f").toStdString(), R"("a/\"b\"\r\b\f")");
    // DEL, 7F, is not escaped: the control characters that JSON requires to be escaped end at 1F.
    EXPECT_EQ(vqJSONQuoted(QString::fromUtf8("ä\x7f")).toStdString(), "\"ä\x7f\"");
    // Plain runs between escapes and non-ASCII characters, at either end.
    EXPECT_EQ(vqJSONQuoted(QString::fromUtf8("\\ab\tcdé fg\x01")).toStdString(),
              "\"\\\\ab\\tcdé fg\\u0001\"");
    // A lone surrogate has no UTF-8 form: its escape keeps it apart from U+FFFD.
    const QChar lone[] = {QChar(0xD83D), QChar('x'), QChar(0xDC00)};
    // The length is given because the array has no terminating zero. D83D is lone here since "x"
    // follows it and not a low surrogate.
    EXPECT_EQ(vqJSONQuoted(QStringView(lone, 3)).toStdString(), R"("\ud83dx\udc00")");
    EXPECT_EQ(vqJSONQuoted(QString::fromUtf8("\xEF\xBF\xBD")).toStdString(), "\"\xEF\xBF\xBD\"");
}

TEST(JSONStringFromObject, WritesJSONReadyTreesSortedByKey)
{
    // Keys are compared without their closing quote, so "a" comes before "a!", the reverse of the
    // order that vqJSONString gives.
    const QVariantMap value {{"a!", 1}, {"a", QVariantList {true, vqJSONNull(), "x/y", 2.5}}};
    EXPECT_EQ(vqJSONStringFromObject(value)->toStdString(),
              R"({"a":[true,null,"x/y",2.5],"a!":1})");
    EXPECT_EQ(vqJSONStringFromObject(QVariantList {})->toStdString(), "[]");
    EXPECT_EQ(vqJSONStringFromObject(QVariantMap {{"d", decimal("0.10")}})->toStdString(),
              R"({"d":0.1})");
}

TEST(JSONStringFromObject, RefusesWhatIsNotJSONReady)
{
    // Bytes, URLs, dates and encodable objects are refused and not converted; vqJSONCompatible has
    // to turn bytes, URLs and such objects into plain values first. A lone string is refused
    // because the top level must be an object or a list. An absent value is refused even inside a
    // list, where vqJSONNull is accepted.
    const QVariant refused[] = {
        QVariant(),
        QString("fragment"),
        QVariantMap {{"d", QDateTime::currentDateTimeUtc()}},
        QVariantList {QByteArray("x")},
        QVariantList {QVariant()},
        QVariantList {QUrl("https://example.org")},
        QVariantMap {{"n", std::numeric_limits<double>::quiet_NaN()}},
        QVariantList {rate(0.19)},
    };
    for (const QVariant &value : refused)
        EXPECT_FALSE(vqJSONStringFromObject(value).has_value()) << value.typeName();
}

// Bytes take the standard base64 alphabet with padding here, so FB FF gives "+/8=" and not "-_8".
// A date is the number of seconds since the start of 2001, which makes 1 s 500 ms into 1.5. An
// absent member is left out, but an absent list element becomes null, so that the others keep
// their index.
TEST(JSONEncode, CoderFormsOfBytesDatesAndAbsentValues)
{
    const QVariantMap value {
        {"absent", QVariant()},
        {"bytes", QByteArray("\xFB\xFF")},
        {"date", QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC)},
        {"list", QVariantList {QVariant(), 1}},
        {"url", QUrl("https://example.org/a?b=c")},
        {"rate", rate(0.07)},
    };
    EXPECT_EQ(vqJSONEncode(value).toStdString(),
              R"({"bytes":"+/8=","date":1.5,"list":[null,1],"rate":{"rate":0.07},)"
              R"("url":"https://example.org/a?b=c"})");
}

TEST(JSONEncode, PrettyFormPutsEachEntryOnALineOfItsOwn)
{
    const QVariantMap value {
        {"b",
         QVariantMap {{"y", QVariantList {1, QVariantMap {{"k", "a/b"}}}}, {"x", QVariantList {}}}},
        {"a", 5},
        {"c", QVariantMap {}},
        {"absent", QVariant()},
    };
    // Each level indents by two spaces and the colon has a space on both sides. Empty lists and
    // objects stay on one line, and the absent entry is dropped as in the compact form.
    EXPECT_EQ(vqJSONEncodePretty(value).toStdString(),
              "{\n"
              "  \"a\" : 5,\n"
              "  \"b\" : {\n"
              "    \"x\" : [],\n"
              "    \"y\" : [\n"
              "      1,\n"
              "      {\n"
              "        \"k\" : \"a/b\"\n"
              "      }\n"
              "    ]\n"
              "  },\n"
              "  \"c\" : {}\n"
              "}");
    // The same values as the compact form.
    EXPECT_EQ(vqJSONParse(vqJSONEncodePretty(value)), vqJSONParse(vqJSONEncode(value)));
}

TEST(JSONEncode, ThrowsForValuesWithoutJSONForm)
{
    // vqJSONString writes a placeholder or null for such values, whereas the encoder has to throw.
    // ADD_FAILURE lets the loop go on to the second value if the first one fails.
    for (const QVariant &value : {QVariant(QVariantList {QSize(1, 1)}),
                                  QVariant(std::numeric_limits<double>::infinity())}) {
        try {
            vqJSONEncode(value);
            ADD_FAILURE() << "no error";
        } catch (const VqJSONError &e) {
            EXPECT_EQ(e.code(), VqJSONError::Code::invalidValue);
        }
    }
}

} // namespace
