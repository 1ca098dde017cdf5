/*
 * Checks that the first request for the default document type inserts a record with fixed values,
 * and that a second request returns that same object with its deleted mark intact, neither
 * restoring it nor making another.
 */
#include "Database/Schema/document-schema.h"
#include "Database/Schema/document-type-schema.h"
#include "support/library-database.h"

#include <gtest/gtest.h>

TEST(DocumentTypeSchemaTest, TheDefaultTypeIsMadeOnceAndFoundEvenWhenDeleted)
{
    dbtest::LibraryDatabase db;
    const auto type = DocumentTypeSchema::vqDefaultDocumentType(*db.main());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->uid(), DocumentSchema::defaultDoctypeUid);
    EXPECT_EQ(type->name(), u"document");
    EXPECT_EQ(type->title(), u"Document");
    EXPECT_TRUE(type->isInserted());

    type->setVqIsDeleted(true);
    const auto again = DocumentTypeSchema::vqDefaultDocumentType(*db.main());
    EXPECT_EQ(again, type);
    EXPECT_TRUE(again->vqIsDeleted());
}
