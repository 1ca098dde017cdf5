/*
 * Covers three text helpers: joining non-empty trimmed lines, escaping text for XML, and appending
 * query items to a URL. The expected strings are exact, because other programs read the XML and
 * the URLs. The query test also parses its URL again with QUrlQuery to show that encoding loses
 * nothing.
 */
#include "Platform/QebKit/qeb-strings.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

TEST(QebStrings, CollapseLinesStripsAndDropsEmptyLines)
{
    // All three line endings, \r\n, \r and \n, count as one break and come out as \n. Only the
    // ends of a line are stripped, so the double blank inside "one  two" stays.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  a  \n\n b"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a\nb\nc")},
        {QStringLiteral("\n \n"), QString()},
        {QStringLiteral("one  two"), QStringLiteral("one  two")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(platform::collapseLines(input), expected) << input.toStdString();
}

TEST(QebStrings, EscapeXmlEscapesMarkupCharacters)
{
    EXPECT_EQ(platform::escapeXml(u"A&B <x> \"q\" 'a' ü"),
              QStringLiteral("A&amp;B &lt;x&gt; &quot;q&quot; &apos;a&apos; ü"));
    // Input is taken as plain text, so an ampersand that already starts a reference is escaped
    // again; calling escapeXml twice therefore changes the result.
    EXPECT_EQ(platform::escapeXml(u"&amp;"), QStringLiteral("&amp;amp;"));
}

// What XML 1.0 cannot hold, not even as a reference, is left out: text from a scan never makes
// a written file ill-formed. Tabs, line breaks and whole surrogate pairs stay.
TEST(QebStrings, EscapeXmlDropsWhatXmlCannotHold)
{
    // In UTF-16 this is the pair D83D DE00. A filter that judged the two units one by one would
    // drop both as lone surrogates.
    const QString emoji = QStringLiteral("\U0001F600");
    // The literal with \x01 is split because a hex escape takes in following hex digits: \x01b
    // would be one character.
    const struct
    {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("a\x01"
                        "b\x1f")
             + QChar(u'\0') + QStringLiteral("c"),
         QStringLiteral("abc")},
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        {QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("y"),
         QStringLiteral("xy")},
        {QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" and ") + QChar(0xDC00),
         QStringLiteral("lone  and ")},
        {emoji + QStringLiteral("<"), emoji + QStringLiteral("&lt;")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::escapeXml(c.text), c.escaped) << c.text.toStdString();
}

TEST(QebStrings, AddQueryKeepsOrderAndEncodesStructuralCharacters)
{
    // The text holds the characters that give a query its structure: an open & would start a new
    // item, and an open # would end the query and begin the fragment. A null value still writes
    // its name and equals sign, as in "reason2=".
    const QString url
        = platform::addQuery(QStringLiteral("bank://singlepayment"),
                             {{QStringLiteral("name"), QStringLiteral("Müller & Söhne")},
                              {QStringLiteral("amount"), QStringLiteral("1,234.50")},
                              {QStringLiteral("reason1"), QStringLiteral("a=b+c #1")},
                              {QStringLiteral("reason2"), QString()}});
    EXPECT_EQ(url,
              QStringLiteral("bank://singlepayment?name=M%C3%BCller%20%26%20S%C3%B6hne"
                             "&amount=1%2C234.50&reason1=a%3Db%2Bc%20%231&reason2="));
    // Read back, every value is exactly what went in.
    const QUrlQuery query(QUrl(url).query(QUrl::FullyEncoded));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded),
              QStringLiteral("Müller & Söhne"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("reason1"), QUrl::FullyDecoded),
              QStringLiteral("a=b+c #1"));

    // The URL already has a query, so the new item is joined with & and not with a second question
    // mark.
    EXPECT_EQ(platform::addQuery(QStringLiteral("x://h?a=1"),
                                 {{QStringLiteral("b"), QStringLiteral("2")}}),
              QStringLiteral("x://h?a=1&b=2"));
    // Without items not even a bare question mark is added.
    EXPECT_EQ(platform::addQuery(QStringLiteral("x://h"), {}), QStringLiteral("x://h"));
}
