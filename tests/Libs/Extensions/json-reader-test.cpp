/*
 * Covers reading JSON text into QVariant trees and taking typed values out of them. Whole numbers
 * become qint64 where they fit, other numbers become decimals, and doubles serve where the
 * decimal's range ends. Many tests write the parsed value again and compare the texts, so they
 * depend on the writer's sorted, compact form as well. Refused input surfaces as VqJSONError with
 * a code and a position, except in vqJSONObjectFromString, which returns an empty optional.
 */
#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"

#include <gtest/gtest.h>

namespace {

platform::Decimal decimal(const char *text)
{
    // The optional is dereferenced unchecked, so the text must be a valid decimal.
    return *platform::Decimal::fromString(QString::fromLatin1(text));
}

// Returns the code of the error that parsing throws. If the text parses, it records a failure and
// returns invalidValue, a code that no caller here expects, so the caller's comparison fails too.
VqJSONError::Code parseErrorCode(const QByteArray &text, VqJSONSyntax syntax = VqJSONSyntax::strict)
{
    try {
        vqJSONParse(text, syntax);
    } catch (const VqJSONError &e) {
        EXPECT_FALSE(e.message().isEmpty());
        return e.code();
    }
    // FAIL() would not compile here, because it returns without a value and this function has to
    // return a code.
    ADD_FAILURE() << "parsed: " << text.left(80).toStdString();
    return VqJSONError::Code::invalidValue;
}

TEST(JSONParse, KeepsIntegersFractionsAndBooleansApart)
{
    const QVariantMap map = vqJSONParse(R"({"i":3,"f":3.5,"z":0,"o":1,"t":true,"n":null,"s":"x",)"
                                        R"("neg":-7,"e":1E2,"big":18446744073709551615})")
                                .toMap();
    EXPECT_EQ(map.value("i"), QVariant(qint64(3)));
    EXPECT_EQ(vqJSONKindOf(map.value("f")), VqJSONKind::decimal);
    EXPECT_EQ(map.value("f").value<platform::Decimal>(), decimal("3.5"));
    EXPECT_EQ(map.value("z"), QVariant(qint64(0)));
    EXPECT_EQ(map.value("o"), QVariant(qint64(1)));
    EXPECT_EQ(map.value("t"), QVariant(true));
    EXPECT_EQ(vqJSONKindOf(map.value("n")), VqJSONKind::null);
    EXPECT_EQ(map.value("s"), QVariant(QString("x")));
    EXPECT_EQ(map.value("neg"), QVariant(qint64(-7)));
    EXPECT_EQ(map.value("e").value<platform::Decimal>(), decimal("100"));
    // 18446744073709551615 is 2^64 - 1, above the qint64 maximum of 9223372036854775807, so it is
    // kept exactly as a decimal.
    EXPECT_EQ(map.value("big").value<platform::Decimal>(), decimal("18446744073709551615"));

    // Beyond the decimal's exponent range the double stays, rather than not-a-number or zero.
    EXPECT_EQ(vqJSONParse("1e200"), QVariant(1e200));
    EXPECT_EQ(vqJSONParse("-1.5e-200"), QVariant(-1.5e-200));
    EXPECT_EQ(vqJSONString(vqJSONParse("[1e200]")).toStdString(), "[1e+200]");
}

TEST(JSONParse, ExactDecimalTextSurvivesParseAndWrite)
{
    // Trailing zeros and exponents go, but no digit of the value does: 12.30 becomes 12.3 and
    // -5.5e1 becomes -55. The number with 30 digits would lose its tail if it passed through a
    // double, which holds about 17.
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"123.450", "123.45"},
        {"0.1", "0.1"},
        {"-0.30000000000000004", "-0.30000000000000004"},
        {"1e-7", "0.0000001"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"[12.30,0.00,-5.5e1]", "[12.3,0,-55]"},
        {R"({"b":[1,2.50,true,null,"x/y"],"a":{}})", R"({"a":{},"b":[1,2.5,true,null,"x/y"]})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vqJSONString(vqJSONParse(c.in)).toStdString(), c.out) << c.in;
}

TEST(JSONParse, LaterDuplicateKeyWins)
{
    EXPECT_EQ(vqJSONString(vqJSONParse(R"({"a":1,"b":2,"a":3})")).toStdString(),
              R"({"a":3,"b":2})");
}

// Texts parsed through one key cache read exactly as when each is parsed alone: repeated keys,
// a key escaped in one text and plain in the next, a lone surrogate key, and more distinct keys
// than the cache keeps.
TEST(JSONParse, SharedKeysReadAsPlainParses)
{
    QList<QByteArray> texts {R"({"_id":"a","_v":1,"title":"x"})", R"({"_id":"b","_v":2})",
                             R"({"\u005fid":"c","t\u0069tle":"y"})", R"({"\ud800":1,"_id":"d"})",
                             R"([{"_id":"e","nested":{"_id":"f"}}])"};
    // Builds one object with the keys k0 to k299. It is appended twice, so that the second parse
    // meets the cache as the first one left it.
    QByteArray many = "{";
    for (int i = 0; i < 300; ++i)
        many += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    texts.append(many + "}");
    texts.append(many + "}");
    VqJSONKeys keys;
    for (const QByteArray &text : texts) {
        const QVariant shared = vqJSONParse(text, VqJSONSyntax::strict, &keys);
        // The reference is a fresh parse without a cache; comparing the written texts covers keys
        // and values at every depth.
        EXPECT_EQ(vqJSONString(shared), vqJSONString(vqJSONParse(text))) << text.left(40).data();
    }
}

TEST(JSONParse, HostileInputIsRefusedWithAnError)
{
    using Code = VqJSONError::Code;
    // The unclosed brackets must give tooDeep, so the depth limit has to act before the end of the
    // text is reached. Among the byte rows, FF never occurs in UTF-8, and C3 opens a two-byte
    // sequence that the quote breaks off. 1e400 lies beyond the largest double, about 1.8e308, and
    // so has no value to fall back on.
    const struct
    {
        QByteArray text;
        Code code;
    } cases[] = {
        {QByteArray(100000, '['), Code::tooDeep},
        {QByteArray(100000, '[') + QByteArray(100000, ']'), Code::tooDeep},
        {QByteArray(vqJSONMaxDepth + 1, '[') + QByteArray(vqJSONMaxDepth + 1, ']'), Code::tooDeep},
        {QByteArray("{\"a\":").repeated(100000), Code::tooDeep},
        {"", Code::invalidSyntax},
        {"{", Code::invalidSyntax},
        {"{\"a\":1} x", Code::invalidSyntax},
        {"{\"a\":1,}", Code::invalidSyntax},
        {"// c\n{}", Code::invalidSyntax},
        {"[\"\xFF\"]", Code::invalidSyntax},
        {"[\"\xC3\"]", Code::invalidSyntax},
        {"[\"\xED\xA0\x80\"]", Code::invalidSyntax}, // an encoded surrogate
        {R"(["\ud800\u"])", Code::invalidSyntax}, // a lone surrogate reads, a bad escape not
        {QByteArray("[\"a\0b\"]", 7), Code::invalidSyntax},
        {"[01]", Code::invalidSyntax},
        {"[NaN]", Code::invalidSyntax},
        {"{'a':1}", Code::invalidSyntax},
        {"[1e400]", Code::numberOutOfRange},
        {"-1e400", Code::numberOutOfRange},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseErrorCode(c.text), c.code) << c.text.left(40).toStdString();
}

// The parser would stop at a NUL byte and take what came before for the whole text; padding
// of NUL bytes is what a crash leaves behind.
TEST(JSONParse, ANulByteAnywhereIsRefused)
{
    // The lengths are passed explicitly because a QByteArray made from a bare literal would end at
    // the first NUL, and the bytes after it would never reach the parser.
    const QByteArray texts[] = {
        QByteArray("1\0e400", 6),
        QByteArray("[1]\0junk", 8),
        QByteArray("{\"a\":1}\0{\"b\":2}", 15),
        QByteArray("[1]\0\0\0\0", 7),
        QByteArray("\0", 1),
        QByteArray("[1,\0", 4),
    };
    for (const QByteArray &text : texts) {
        for (const VqJSONSyntax syntax : {VqJSONSyntax::strict, VqJSONSyntax::lenient})
            EXPECT_EQ(parseErrorCode(text, syntax), VqJSONError::Code::invalidSyntax)
                << text.toHex().toStdString();
    }
    // No failure is needed after the call: the loop above has already shown that this same text
    // throws.
    try {
        vqJSONParse(QByteArray("[1]\0junk", 8));
    } catch (const VqJSONError &e) {
        // Counted from 0, the NUL follows the three bytes of "[1]".
        EXPECT_EQ(e.position(), 3);
    }
    EXPECT_FALSE(vqJSONObjectFromString(QString::fromUtf8("{\"a\":1}\0{\"b\":2}", 15)));
}

// Only a byte-order mark before the whole text is skipped; inside a text U+FEFF is content.
TEST(JSONParse, ALeadingFeffOfAStringOrKeyIsKept)
{
    const QString feff(QChar(0xFEFF));
    // EF BB BF is U+FEFF in UTF-8. One literal is split before its "a" because a hex escape takes
    // in every hex digit that follows, and "\xBFa" would be read as a single escape.
    const struct
    {
        QByteArray text;
        QVariant value;
    } cases[] = {
        {R"(["\ufeffa"])", QVariantList {feff + u'a'}},
        {"[\"\xEF\xBB\xBF"
         "a\"]",
         QVariantList {feff + u'a'}},
        {R"(["\ufeff\ufeff"])", QVariantList {feff + feff}},
        {R"(["\ufeff"])", QVariantList {feff}},
        {"\xEF\xBB\xBF[\"a\"]", QVariantList {QStringLiteral("a")}},
        {R"({"\ufeffk":1,"k":2})", QVariantMap {{feff + u'k', qint64(1)}, {"k", qint64(2)}}},
    };
    for (const auto &c : cases) {
        const QVariant value = vqJSONParse(c.text);
        EXPECT_EQ(value, c.value) << c.text.toStdString();
        // Writing must keep the character too, so the value is written and read a second time.
        EXPECT_EQ(vqJSONParse(vqJSONData(value)), c.value) << c.text.toStdString();
    }
}

// Lone UTF-16 surrogates are written as their escapes and read back as they were, so that two
// keys that differ only in them stay two entries.
TEST(JSONParse, LoneSurrogatesRoundTripDistinct)
{
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    // If lone surrogates were replaced by U+FFFD, the first three keys would become one and two
    // entries would be lost. In the list, low before high is no valid pair, so both halves stay
    // lone.
    const QVariantMap map {
        {u'k' + high, qint64(1)},
        {u'k' + low, qint64(2)},
        {QStringLiteral("k\uFFFD"), qint64(3)},
        {QStringLiteral("v"), QVariantList {low + high, high + u'x', u'\\' + high}}};
    // Both writers have to produce the escapes, the canonical one and the coder's.
    for (const QByteArray &text : {vqJSONData(map), vqJSONEncode(map)}) {
        EXPECT_EQ(vqJSONParse(text), map) << text.toStdString();
        EXPECT_TRUE(text.contains(R"(\ud800)")) << text.toStdString();
    }
    EXPECT_EQ(vqJSONParse(R"(["\udc00\ud800","x\ud83d\ude00"])"),
              (QVariantList {low + high, QStringLiteral("x\U0001F600")}));
    // An escaped backslash before "ud800" is no escape; a comment holds no string.
    EXPECT_EQ(vqJSONParse(R"(["\\ud800","\ud800"])"),
              (QVariantList {QStringLiteral("\\ud800"), high}));
    // The comment holds one unpaired quote. Taken as the start of a string, it would shift where
    // the real string begins and spoil the handling of the escape.
    EXPECT_EQ(vqJSONParse("// \"\n[\"\\ud800\",]", VqJSONSyntax::lenient), QVariantList {high});
}

// A number whose digits reach below the decimal's smallest exponent keeps its double, so it is
// never read as a value of another magnitude (6e-129 as 1e-128).
TEST(JSONParse, NumbersJustBelowTheDecimalRangeStayDoubles)
{
    // The smallest exponent is -128. 1.5e-128 is 15e-129 and falls below it, 1.5e-127 is 15e-128
    // and fits, and 1000e-131 fits once its zeros are taken out. At the upper end 9e164 is still a
    // decimal and 1e165 is not. Unlike 1e400, 1e-400 is no error: it underflows to the double 0.
    const struct
    {
        const char *text;
        QVariant value;
    } cases[] = {
        {"6e-129", QVariant(6e-129)},
        {"1.5e-128", QVariant(1.5e-128)},
        {"-4.9e-129", QVariant(-4.9e-129)},
        {"1e-400", QVariant(0.0)},
        {"1e-128", QVariant::fromValue(decimal("1e-128"))},
        {"1.5e-127", QVariant::fromValue(decimal("1.5e-127"))},
        {"1000e-131", QVariant::fromValue(decimal("1e-128"))},
        {"1e165", QVariant(1e165)},
        {"9e164", QVariant::fromValue(decimal("9e164"))},
    };
    for (const auto &c : cases) {
        const QVariant value = vqJSONParse(c.text);
        // Which type was chosen is the point of the test, so it is checked apart from the value.
        EXPECT_EQ(value.metaType(), c.value.metaType()) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(JSONParse, ErrorsCarryTheBytePosition)
{
    try {
        vqJSONParse("{\"a\": [1, 2,, 3]}");
        FAIL() << "parsed";
    } catch (const VqJSONError &e) {
        EXPECT_EQ(e.code(), VqJSONError::Code::invalidSyntax);
        // Counted from 0, the second comma is byte 12; the reported position is the one just past
        // it.
        EXPECT_EQ(e.position(), 13);
    }
}

TEST(JSONParse, DeepestAllowedNestingAndHugeStringsParse)
{
    // Exactly vqJSONMaxDepth levels still parse; the refusal test above uses one level more.
    const QVariant deep
        = vqJSONParse(QByteArray(vqJSONMaxDepth, '[') + QByteArray(vqJSONMaxDepth, ']'));
    EXPECT_EQ(deep.typeId(), QMetaType::QVariantList);
    const QByteArray huge = '"' + QByteArray(16 * 1024 * 1024, 'x') + '"';
    EXPECT_EQ(vqJSONParse(huge).toString().size(), 16 * 1024 * 1024);
    EXPECT_EQ(vqJSONParse(R"(["\u00e4\ud83d\ude00"])").toList().value(0).toString(),
              QString::fromUtf8("ä😀"));
}

// Lenient text may hold comments and one trailing comma before a closing bracket. Valid JSON whose
// top level is no object gives an empty optional, just as broken or too deeply nested text does.
TEST(JSONObjectFromString, OnlyObjectsOfLenientText)
{
    EXPECT_FALSE(vqJSONObjectFromString("[1,2]"));
    EXPECT_FALSE(vqJSONObjectFromString("3"));
    EXPECT_FALSE(vqJSONObjectFromString("\"text\""));
    EXPECT_FALSE(vqJSONObjectFromString(""));
    EXPECT_FALSE(vqJSONObjectFromString("{\"a\":"));
    EXPECT_FALSE(vqJSONObjectFromString(QString(100000, QChar('['))));

    // The last row keeps ",}" and ",]" inside strings, so trailing commas must not be removed by a
    // plain text search. In the second row a comment stands between the comma and its brace.
    const struct
    {
        const char *text;
        const char *canonical;
    } accepted[] = {
        {R"({"a":1,})", R"({"a":1})"},
        {"{\"a\":[1,2,] , \"b\":{\"c\":true,/* x */}\n,}", R"({"a":[1,2],"b":{"c":true}})"},
        {"// tags\n{\"t\": true // set\n}", R"({"t":true})"},
        {R"({"s":",}", "u":"\",]"})", R"({"s":",}","u":"\",]"})"},
    };
    for (const auto &c : accepted) {
        const std::optional<QVariantMap> map = vqJSONObjectFromString(QString::fromUtf8(c.text));
        ASSERT_TRUE(map) << c.text;
        EXPECT_EQ(vqJSONString(*map).toStdString(), c.canonical);
    }
    // A comma that separates nothing is still an error.
    EXPECT_FALSE(vqJSONObjectFromString("{,}"));
    EXPECT_FALSE(vqJSONObjectFromString("{\"a\":1,,}"));
    // The same kind of trailing comma remains an error in strict syntax.
    EXPECT_EQ(parseErrorCode("[1,]", VqJSONSyntax::strict), VqJSONError::Code::invalidSyntax);
}

TEST(JSONDecode, TypedObjectsAcceptBooleansWhereOldWritersPutNumbers)
{
    // vqJSONDecimalValue converts each member: true counts as 1 and false as 0, while the keys
    // stay strings even when they look like numbers.
    const QMap<QString, platform::Decimal> details = vqJSONDecodeObjectOf<platform::Decimal>(
        R"({"19":1.23,"7":true,"0":false,"16":2})", vqJSONDecimalValue);
    EXPECT_EQ(details.value("19"), decimal("1.23"));
    EXPECT_EQ(details.value("7"), platform::Decimal(1));
    EXPECT_EQ(details.value("0"), platform::Decimal(0));
    EXPECT_EQ(details.value("16"), platform::Decimal(2));

    // A number inside quotes is not converted. The error's coding path names the member at fault,
    // here "19".
    try {
        vqJSONDecodeObjectOf<platform::Decimal>(R"({"19":"1.23"})", vqJSONDecimalValue);
        FAIL() << "decoded";
    } catch (const VqJSONError &e) {
        EXPECT_EQ(e.code(), VqJSONError::Code::typeMismatch);
        EXPECT_EQ(e.codingPath(), QStringList {"19"});
    }
    // These texts are valid JSON, so the code has to be notAnObject and not invalidSyntax.
    for (const char *notObject : {"[]", "null", "1.5"}) {
        try {
            vqJSONDecodeObject(notObject);
            ADD_FAILURE() << notObject;
        } catch (const VqJSONError &e) {
            EXPECT_EQ(e.code(), VqJSONError::Code::notAnObject);
        }
    }
}

TEST(JSONValue, NumberAccessors)
{
    // An integer comes back only for a whole value within the qint64 range: decimal 3.0 gives 3,
    // 3.5 gives nothing. 1 << 63 is one above the maximum, yet exact as a double because it is a
    // power of two. Strings are not parsed, so "3" gives neither.
    const struct
    {
        QVariant value;
        std::optional<qint64> integer;
        std::optional<double> floating;
    } cases[] = {
        {QVariant(true), 1, 1.0},
        {QVariant(false), 0, 0.0},
        {QVariant(qint64(-3)), -3, -3.0},
        {QVariant::fromValue(decimal("3.0")), 3, 3.0},
        {QVariant::fromValue(decimal("3.5")), std::nullopt, 3.5},
        {QVariant::fromValue(decimal("1e30")), std::nullopt, 1e30},
        {QVariant(2.0), 2, 2.0},
        {QVariant(9.3e18), std::nullopt, 9.3e18},
        {QVariant(quint64(1) << 63), std::nullopt, 9223372036854775808.0},
        {QVariant(QString("3")), std::nullopt, std::nullopt},
        {vqJSONNull(), std::nullopt, std::nullopt},
        {QVariant(), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vqJSONInt64Value(c.value), c.integer) << vqJSONString(c.value).toStdString();
        EXPECT_EQ(vqJSONDoubleValue(c.value), c.floating) << vqJSONString(c.value).toStdString();
        // A decimal is expected exactly where a double is, even for values that have no integer
        // form.
        EXPECT_EQ(vqJSONDecimalValue(c.value).has_value(), c.floating.has_value());
    }
}

TEST(JSONValue, CoderDateForm)
{
    const QDateTime date(QDate(2024, 2, 29), QTime(12, 0, 0, 250), Qt::UTC);
    // The 250 milliseconds must survive the way through the number and back.
    EXPECT_EQ(vqJSONDateValue(vqJSONDateNumber(date)), date);
    // The number 0 stands for the start of 2001 in UTC, not for the Unix epoch.
    EXPECT_EQ(vqJSONDateValue(QVariant(qint64(0))),
              QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // The number accessors read true as 1, but a date refuses it. 1e300 is a number, yet far
    // beyond what a date can hold.
    EXPECT_FALSE(vqJSONDateValue(QVariant(true)));
    EXPECT_FALSE(vqJSONDateValue(QVariant(1e300)));
    EXPECT_FALSE(vqJSONDateValue(QVariant(QString("2024"))));
}

} // namespace
