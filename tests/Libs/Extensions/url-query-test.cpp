/*
 * Runs a table of URLs through the query parser and compares each resulting map of decoded names
 * and values, then checks that unusable text is refused by the opener.
 */
#include "Libs/Extensions/url-open.h"
#include "Libs/Extensions/url-query.h"

#include <gtest/gtest.h>

namespace {

TEST(QueryParameters, LaterItemsWinAndBareNamesRemove)
{
    using Map = QMap<QString, QString>;
    const struct
    {
        // Items take effect from left to right: in a=1&a the bare name removes the 1, in a&a=1 the
        // later value stands.
        const char *url;
        Map expected;
    } cases[] = {
        {"https://x.org/p", {}},
        {"https://x.org/p?", {}},
        {"https://x.org/p?a=1&a=2", {{"a", "2"}}},
        {"https://x.org/p?a=1&a", {}},
        {"https://x.org/p?a&a=1", {{"a", "1"}}},
        {"https://x.org/p?a=&b=2", {{"a", ""}, {"b", "2"}}},
        {"https://x.org/p?n%20m=v%26w&p=a+b&q=x=y", {{"n m", "v&w"}, {"p", "a+b"}, {"q", "x=y"}}},
        {"asset:///c1/3/f.pdf?t=application/pdf&s=12&d=abc-_",
         {{"t", "application/pdf"}, {"s", "12"}, {"d", "abc-_"}}},
        {"https://x.org/p?k=%C3%A4#frag", {{"k", QString::fromUtf8("ä")}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vqQueryParameters(QUrl(QString::fromUtf8(c.url))), c.expected) << c.url;
}

TEST(OpenURLString, InvalidTextIsNotOpened)
{
    EXPECT_FALSE(vqOpenURLString(QString()));
    // %zz is no valid percent escape.
    EXPECT_FALSE(vqOpenURLString("http://exa mple.org/%zz"));
}

} // namespace
