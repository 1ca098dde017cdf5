/*
 * Checks that a callable's exception is turned into a false result plus an error naming the thrown
 * type, even for a plain int.
 */
#include "Libs/UI/qk-exception-catcher.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {
struct LedgerClosed : std::runtime_error
{
    LedgerClosed() : std::runtime_error("the ledger is closed") { }
};
} // namespace

TEST(QKExceptionCatcher, AThrownExceptionBecomesAnErrorOfItsType)
{
    QKExceptionCatcher::Error error;
    EXPECT_TRUE(QKExceptionCatcher::vqCatchException([] {}, &error));
    EXPECT_FALSE(QKExceptionCatcher::vqCatchException([] { throw LedgerClosed(); }, &error));
    // Compared by its ending, because the type sits in an unnamed namespace and its full name
    // carries a prefix.
    EXPECT_TRUE(error.domain.endsWith(QLatin1String("LedgerClosed")));
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.userInfo.value(QStringLiteral("message")),
              QStringLiteral("the ledger is closed"));
    EXPECT_FALSE(QKExceptionCatcher::vqCatchException([] { throw 42; }, &error));
    EXPECT_EQ(error.domain, QStringLiteral("int"));
    // The error argument may be left out.
    EXPECT_FALSE(QKExceptionCatcher::vqCatchException([] { throw LedgerClosed(); }));
}
