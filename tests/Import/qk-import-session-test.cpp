/*
 * Checks an import session by itself, without a library or a queue: the flags a new one starts
 * with, its own id, the order of its error messages, and a count that several threads raise at
 * once.
 */
#include "Import/qk-import-session.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(ImportSession, NewSessionSelectsAndClearsEveryOtherFlag)
{
    const QKImportSession session;
    EXPECT_EQ(session.id().size(), 26);
    EXPECT_TRUE(session.selectAfterImport());
    EXPECT_FALSE(session.userNotify());
    EXPECT_FALSE(session.deleteAfterImport());
    EXPECT_FALSE(session.isAltMode()); // no key is held in the offscreen session
    EXPECT_FALSE(session.isManualMode());
    EXPECT_FALSE(session.isSidecarMode());
    EXPECT_FALSE(session.hasSourceID());
    EXPECT_FALSE(session.notes().has_value());
    EXPECT_FALSE(session.completionOperation());
    EXPECT_EQ(session.importCount(), 0);
    EXPECT_TRUE(session.errorMessages().isEmpty());
    EXPECT_TRUE(session.date().isValid());
}

// Both are made back to back, so an id drawn from the clock alone could repeat.
TEST(ImportSession, SessionsMadeTogetherHaveTheirOwnIds)
{
    const QKImportSession first;
    const QKImportSession second;
    EXPECT_NE(first.id(), second.id());
}

TEST(ImportSession, ErrorsKeepTheirOrderAndCountsSurviveConcurrentOperations)
{
    QKImportSession session;
    session.addErrorMessage(QStringLiteral("a.pdf: Unsupported file type"));
    session.addErrorMessage(QStringLiteral("b.pdf: File has no content"));
    EXPECT_EQ(session.errorMessages(),
              QStringList({QStringLiteral("a.pdf: Unsupported file type"),
                           QStringLiteral("b.pdf: File has no content")}));

    // Operations of one batch count from their own threads; no increment is lost.
    std::vector<std::thread> threads;
    // Four threads add 1000 each, so 4000 is expected. With an unprotected counter, two threads
    // could both read 10 and both write 11, and the total would fall short.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int n = 0; n < 1000; ++n)
                session.incrementImportCount();
        });
    // Joined before the count is read, so that every increment is in. A std::thread destroyed
    // while still joinable would also end the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(session.importCount(), 4000);
}
