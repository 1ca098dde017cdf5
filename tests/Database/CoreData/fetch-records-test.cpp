/*
 * Exercises the typed fetch, which answers records as pointers to their schema class, and the
 * wrapper that turns standard exceptions into the application's own type. The typed fetch does not
 * throw on a bad predicate: it logs one error line and answers an empty list. A context without a
 * coordinator gives the same empty list but no log line. The wrapper returns the value of its
 * block and lets exceptions that already fit, or that it does not know, pass unchanged.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/fetch-records.h"
#include "Database/CoreData/try-catching-throwing.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Platform/Store/store-error.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>
#include <stdexcept>

using platform::Predicate;
using platform::SortDescriptor;

TEST(FetchRecords, AnswersRecordsOfTheClassAndItsKindsInOrder)
{
    dbtest::LibraryDatabase db;
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"), {{"title", "b"}});
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d2"), {{"title", "a"}});
    db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c1"), {{"title", "c"}});
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));

    // The class chooses the entity, so the contact is left out. Titles ascend, which puts d2 with
    // "a" before d1 with "b".
    const auto documents = vqFetchRecords<DocumentSchema>(*db.main(), std::nullopt,
                                                          SortDescriptor(QStringLiteral("title")));
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]->uid(), QStringLiteral("d2"));
    EXPECT_EQ(documents[1]->uid(), QStringLiteral("d1"));

    // Asking for the base class takes in documents and contacts. Of the titles "b", "a" and "c"
    // the predicate drops "a", which leaves d1 and c1.
    const auto all
        = vqFetchRecords<BaseSchema>(*db.main(), Predicate::fromFormat(u"title != %@", {"a"}));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const auto &r) {
                                // The list is typed as BaseSchema, but each element is an object
                                // of its own entity's class, so the cast succeeds for the contact.
                                return std::dynamic_pointer_cast<ContactSchema>(r) != nullptr;
                            }),
              1);
}

TEST(FetchRecords, APredicateOnAMissingAttributeAnswersNothingWithOneErrorLine)
{
    dbtest::LibraryDatabase db;
    db.insert(QStringLiteral("ContactSchema"), QStringLiteral("c1"));
    LogCapture log;
    EXPECT_TRUE(
        vqFetchRecords<ContactSchema>(*db.main(), Predicate::fromFormat(u"gross > 1")).empty());
    const QStringList errors = log.messages(VqLogLevel_error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(u"Failed to fetch records with predicate: gross > 1, error: "))
        << errors[0].toStdString();
    // Counts lines of every level, so the failure must not be reported a second time as a warning
    // by a lower helper.
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(FetchRecords, AContextWithoutCoordinatorAnswersNothingSilently)
{
    const auto orphan = platform::ManagedObjectContext::create(
        platform::ManagedObjectContext::ConcurrencyType::privateQueue);
    LogCapture log;
    EXPECT_TRUE(vqFetchRecords<DocumentSchema>(*orphan).empty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(TryCatchingThrowing, TurnsClassLibraryExceptionsIntoErrorsAndPassesErrorsOn)
{
    EXPECT_EQ(vqTryCatchingThrowing([] { return 7; }), 7);
    try {
        // The text of the standard exception becomes the message of the VqThrowException.
        vqTryCatchingThrowing([]() -> bool { throw std::out_of_range("index 3 beyond the end"); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const VqThrowException &e) {
        EXPECT_EQ(e.message(), "index 3 beyond the end");
    }
    // A StoreError keeps its type, so callers can still read its code.
    EXPECT_THROW(vqTryCatchingThrowing([]() -> bool {
                     throw platform::StoreError(platform::StoreError::Code::io,
                                                QStringLiteral("disk"));
                 }),
                 platform::StoreError);
    // Something that is not an exception class has no text to carry over and leaves as it was
    // thrown.
    EXPECT_THROW(vqTryCatchingThrowing([]() -> bool { throw 5; }), int);
}
