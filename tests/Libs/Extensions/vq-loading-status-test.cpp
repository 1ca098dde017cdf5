#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/vq-loading-status.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The shared status on a clock the test moves; the published texts are what the views see.
class LoadingStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        status.setClock([this] { return time; });
        status.setMessage(QStringLiteral("set by the opening"));
        status.resetTransactionCount();
    }
    void TearDown() override { status.setClock({}); }

    // Counts `count` transactions spread evenly from the current time to `until`, with the
    // main thread keeping up with what is posted to it, as it does while a library opens.
    void countUntil(int count, double until)
    {
        const double start = time;
        for (int i = 1; i <= count; ++i) {
            time = start + (until - start) * i / count;
            status.incrementTransactionCount();
            QCoreApplication::processEvents();
        }
    }
    // The texts published meanwhile, after the main thread ran what was posted to it.
    QStringList published(QSignalSpy &spy)
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QStringList texts;
        for (const QList<QVariant> &arguments : spy)
            texts.append(arguments.at(0).toString());
        spy.clear();
        return texts;
    }

    VqLoadingStatus &status = VqLoadingStatus::shared();
    double time = 1000.0;
};

TEST_F(LoadingStatusTest, BurstWithinTheIntervalPublishesNothingThenALaterCountPublishesTheTotal)
{
    QSignalSpy spy(&status, &VqLoadingStatus::messageChanged);
    countUntil(1000, 1000.4);
    EXPECT_TRUE(published(spy).isEmpty());
    EXPECT_EQ(status.message(), QStringLiteral("set by the opening"));

    time = 1000.6;
    status.incrementTransactionCount();
    const QStringList texts = published(spy);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.front().contains(QStringLiteral("1001"))) << texts.front().toStdString();
    EXPECT_EQ(status.message(), texts.front());
}

TEST_F(LoadingStatusTest, AtMostTwoPublicationsASecondAndEachResetStartsFromZero)
{
    QSignalSpy spy(&status, &VqLoadingStatus::messageChanged);
    // Two seconds of steady counting: one publication per half second.
    countUntil(2000, 1002.2);
    EXPECT_EQ(published(spy).size(), 4);
    EXPECT_EQ(status.transactionCount(), 2000);

    // The next library's opening resets: its first number starts again from zero.
    status.resetTransactionCount();
    countUntil(3, 1002.5);
    time = 1002.8;
    status.incrementTransactionCount();
    EXPECT_EQ(published(spy),
              QStringList {vqLocalizedFormat(QStringLiteral("overlay.loading.transactions"), {4})});
}

} // namespace
