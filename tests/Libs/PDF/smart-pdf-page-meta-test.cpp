/*
 * Checks the state of a new page record and what settle() takes from its original page. Settling
 * ends the fresh state and notes the page's text and rotation once, so the page and its rotation
 * have to be in place before the first call.
 */
#include "Libs/PDF/smart-pdf-page-meta.h"
#include "pdf-test-tools.h"

#include <QUuid>
#include <gtest/gtest.h>

TEST(PageMeta, NewRecordIsFreshAndEmptyWithItsOwnId)
{
    const SmartPDFPageMeta meta;
    const SmartPDFPageMeta other;
    EXPECT_FALSE(QUuid::fromString(meta.id).isNull());
    EXPECT_NE(meta.id, other.id);
    EXPECT_FALSE(meta == other);
    EXPECT_TRUE(meta.fresh);
    EXPECT_FALSE(meta.originalPage);
    EXPECT_FALSE(meta.originalImage);
    EXPECT_FALSE(meta.foundPage);
    EXPECT_FALSE(meta.squeeze);
    EXPECT_EQ(meta.rotation, 0);
    EXPECT_EQ(meta.textRotation, 0);
    EXPECT_EQ(meta.originalPageRotation, 0);
}

TEST(PageMeta, SettleTakesTextAndRotationOnlyOnce)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    SmartPDFPageMeta meta;
    meta.originalPage = document->page(0);
    meta.originalPage->setRotation(90);
    meta.settle();
    EXPECT_FALSE(meta.fresh);
    EXPECT_TRUE(meta.originalPageHasText);
    EXPECT_EQ(meta.originalPageRotation, 90);

    // A settled record keeps what it took.
    meta.originalPage = SmartPDFPage::fromImage(QImage(10, 10, QImage::Format_RGB32));
    // The new page has no text and no rotation, so a second take would turn these values into
    // false and 0.
    meta.settle();
    EXPECT_TRUE(meta.originalPageHasText);
    EXPECT_EQ(meta.originalPageRotation, 90);

    SmartPDFPageMeta imagePage;
    imagePage.originalPage = SmartPDFPage::fromImage(QImage(10, 10, QImage::Format_RGB32));
    imagePage.settle();
    EXPECT_FALSE(imagePage.originalPageHasText);

    SmartPDFPageMeta empty;
    // Without an original page, settling still ends the fresh state and simply finds no text.
    empty.settle();
    EXPECT_FALSE(empty.fresh);
    EXPECT_FALSE(empty.originalPageHasText);
}
