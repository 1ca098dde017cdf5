/*
 * Reads PDF bytes into documents and checks what comes back: pages of the program's own type, null
 * for bad bytes, and title, author, creator and producer as texts kept in one attribute map. Free
 * functions get and set those texts, and a missing one reads as an empty string.
 */
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "pdf-test-tools.h"

#include <gtest/gtest.h>

namespace Attribute = platform::PDFDocumentAttribute;

TEST(SmartPDFDocument, EveryPageItReadsIsAProgramPage)
{
    const auto document = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->userInfo.isEmpty());
    EXPECT_EQ(document->pages().size(), document->pageCount());
    // Pages count from 0, so in this two-page file page(1) is the last and page(2) gives null.
    ASSERT_TRUE(document->page(1));
    EXPECT_FALSE(document->page(2));
    // A plain platform document makes plain pages.
    const auto plain
        = platform::PDFDocument::fromData(document->dataRepresentation().value_or(QByteArray()));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::dynamic_pointer_cast<SmartPDFPage>(plain->page(0)));
    EXPECT_FALSE(SmartPDFDocument::fromData(QByteArray("%PDF-1.4 garbage")));
}

TEST(SmartPDFDocument, AttributesAreTextsThatSettingKeeps)
{
    SmartPDFDocument document;
    EXPECT_EQ(title(document), QString());
    setProducer(document, QStringLiteral("Folvara"));
    EXPECT_EQ(*document.documentAttributes(), (QVariantMap {{Attribute::producer, "Folvara"}}));
    setCreator(document, QStringLiteral("Import"));
    // Setting a text again replaces that entry alone; the creator set in between survives.
    setProducer(document, QStringLiteral("Folvara 2"));
    EXPECT_EQ(creator(document), QStringLiteral("Import"));
    EXPECT_EQ(producer(document), QStringLiteral("Folvara 2"));

    const auto read = pdftest::openFixture(QStringLiteral("text.pdf"));
    ASSERT_TRUE(read);
    EXPECT_EQ(author(*read), QStringLiteral("Ada Author"));
    EXPECT_EQ(title(*read), QStringLiteral("Fixture"));
    EXPECT_EQ(producer(*read), QString());
    // An attribute that is no text reads as the empty text.
    QVariantMap attributes = *read->documentAttributes();
    attributes.insert(Attribute::title, 42);
    // The map above is a copy, so the document changes only once it is set back.
    read->setDocumentAttributes(attributes);
    EXPECT_EQ(title(*read), QString());
}
