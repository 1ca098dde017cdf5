/*
 * Runs the two value transformers that stand between stored template text and what a view shows.
 * VqTemplateTokenTransformer turns the text into an element list and back, while
 * QKTokenTransformer turns it into a preview filled from a sample object.
 */
#include "Settings/Library/Token/default-templates.h"
#include "Settings/Library/Token/template-archive.h"
#include "Settings/Library/Token/template-transformers.h"
#include "Settings/Library/Token/token-test-support.h"

#include <QRegularExpression>

using namespace tokentest;
using Kind = QKToken::Kind;

TEST(TemplateTransformers, StoredTextToListAndBack)
{
    const QString text = defaultCounterTemplate();
    const QVariant list = VqTemplateTokenTransformer::transformedValue(text);
    EXPECT_EQ(elementTexts(list),
              QStringList {QStringLiteral("QKTokenCounter(Counter|counter|<none>)")});
    // The text must come back identical, so showing a template and storing it again changes
    // nothing.
    EXPECT_EQ(VqTemplateTokenTransformer::reverseTransformedValue(list), text);
    // Input that is no text gives an invalid value, and an invalid list gives empty text.
    EXPECT_FALSE(VqTemplateTokenTransformer::transformedValue(42).isValid());
    EXPECT_EQ(VqTemplateTokenTransformer::reverseTransformedValue(QVariant()), QString());
}

TEST(TemplateTransformers, PreviewShowsSamplesAndLiterals)
{
    // The trailing 42 is neither token nor literal. The pattern below ends right after the amount,
    // so it must add nothing to the preview.
    const QVariantList elements {
        token(Kind::uid, QStringLiteral("Unique ID"), QStringLiteral("uid"),
              QStringLiteral("short")),
        QStringLiteral(" / "),
        token(Kind::amount, QStringLiteral("Amount"), QStringLiteral("gross")),
        42,
    };
    // The sample object carries a fresh uid, of which the short form shows six characters.
    const QString preview
        = QKTokenTransformer::transformedValue(vqFolvaraDataSerialize(elements)).toString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-z]{6} / 119\\.00$")).match(preview).hasMatch())
        << preview.toStdString();
    EXPECT_FALSE(QKTokenTransformer::transformedValue(QStringLiteral("???")).isValid());
    // There is no way back from a preview; the reverse direction hands its input through.
    EXPECT_EQ(QKTokenTransformer::reverseTransformedValue(QStringLiteral("x")),
              QStringLiteral("x"));
}
