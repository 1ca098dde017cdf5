/*
 * Checks that QKAlert passes its texts, buttons and answers through the presenter installed with
 * setAlertPresenter, and does so on the main thread. A recording presenter stands in for real
 * windows, so no test waits for a click. The presenter is global state: the fixture installs it
 * before a test and removes it after. Two further cases cover having no presenter and replacing
 * one during its own alert.
 */
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/QebKit/qk-alert.h"
#include "main-loop-runner.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using platform::QKAlert;

namespace {
// Notes what it was asked and on which thread, then returns the preset answer at once.
struct RecordingPresenter : platform::AlertPresenter
{
    struct Call
    {
        QString message;
        std::optional<QString> information;
        QString defaultButton;
        std::optional<QString> cancelButton;
        bool onMainThread = false;
    };

    void showAlert(const QString &message, const std::optional<QString> &information) override
    {
        // A plain alert offers no choice, so the button fields stay empty; in a recorded call a
        // filled default button points to confirm.
        calls.push_back({message, information, QString(), std::nullopt, isMain()});
    }
    bool confirm(const QString &message, const std::optional<QString> &information,
                 const QString &defaultButton, const std::optional<QString> &cancelButton) override
    {
        calls.push_back({message, information, defaultButton, cancelButton, isMain()});
        return answer;
    }
    // Compares with the thread of the application object instead of asking QebQueue, so the check
    // does not rest on the code that moves the call.
    static bool isMain() { return QThread::currentThread() == qApp->thread(); }

    bool answer = true;
    std::vector<Call> calls;
};

class QKAlertTest : public testing::Test
{
protected:
    void SetUp() override { platform::setAlertPresenter(presenter); }
    void TearDown() override { platform::setAlertPresenter(nullptr); }
    // The test keeps its own reference, so the recorded calls can still be read after the global
    // presenter has been taken away.
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
};
} // namespace

TEST_F(QKAlertTest, DefaultAndOptionalCancelButton)
{
    // The last argument asks for a Cancel button. The caller gives no button texts; QKAlert
    // supplies "OK" and "Cancel".
    EXPECT_TRUE(QKAlert::alertWithTitle(QStringLiteral("VAT-Tax"), QStringLiteral("Open?"), true));
    presenter->answer = false;
    // Even without a Cancel button the presenter's answer is passed on as it is, here false.
    EXPECT_FALSE(QKAlert::alertWithTitle(QStringLiteral("Note"), std::nullopt, false));
    ASSERT_EQ(presenter->calls.size(), 2u);
    EXPECT_EQ(presenter->calls[0].message, "VAT-Tax");
    EXPECT_EQ(presenter->calls[0].information, QStringLiteral("Open?"));
    EXPECT_EQ(presenter->calls[0].defaultButton, "OK");
    EXPECT_EQ(presenter->calls[0].cancelButton, QStringLiteral("Cancel"));
    EXPECT_EQ(presenter->calls[1].information, std::nullopt);
    EXPECT_EQ(presenter->calls[1].cancelButton, std::nullopt);
}

TEST_F(QKAlertTest, FromAWorkerTheAlertRunsOnTheMainThread)
{
    bool answer = false;
    qebtest::runOnWorkerWhileMainLoopRuns([&] {
        // The answer is given on the main thread and must travel back to the worker. The variable
        // starts as false, so a lost answer would show.
        answer = QKAlert::alertWithTitle(QStringLiteral("Proceed?"), std::nullopt, true);
        QKAlert::show(QStringLiteral("Done"), QStringLiteral("All of it"));
    });
    EXPECT_TRUE(answer);
    ASSERT_EQ(presenter->calls.size(), 2u);
    EXPECT_TRUE(presenter->calls[0].onMainThread);
    EXPECT_TRUE(presenter->calls[1].onMainThread);
    EXPECT_EQ(presenter->calls[1].message, "Done");
    EXPECT_EQ(presenter->calls[1].information, QStringLiteral("All of it"));
}

TEST_F(QKAlertTest, WithoutAPresenterNothingIsConfirmedAndAWarningIsLogged)
{
    platform::setAlertPresenter(nullptr);
    struct Warnings : platform::QebLogHandler
    {
        void log(const platform::QebLogEntry &entry) override
        {
            // Other levels are skipped, so that unrelated log entries do not disturb the count of
            // two below.
            if (entry.level == 3)
                messages += entry.message;
        }
        QStringList messages;
    };
    auto warnings = std::make_shared<Warnings>();
    platform::QebLog::sharedObject().addHandler(warnings);
    // With nobody to ask, the answer is no: a caller that deletes only after a yes then leaves
    // things as they are.
    EXPECT_FALSE(QKAlert::alertWithTitle(QStringLiteral("Delete?"), std::nullopt, true));
    QKAlert::show(QStringLiteral("Shown to nobody"), std::nullopt);
    // The handler is removed before the first ASSERT, because a failing ASSERT leaves the test at
    // once and would leave it registered. The local shared pointer keeps the messages readable.
    platform::QebLog::sharedObject().removeHandler(warnings.get());
    ASSERT_EQ(warnings->messages.size(), 2);
    EXPECT_TRUE(warnings->messages[0].contains(QStringLiteral("Delete?")));
    EXPECT_TRUE(warnings->messages[1].contains(QStringLiteral("Shown to nobody")));
    EXPECT_TRUE(presenter->calls.empty());
}

TEST(QKAlertPresenter, APresenterReplacedDuringItsAlertLivesUntilTheAlertEnds)
{
    // The window that shows an alert may install another presenter (a library window closes);
    // the presenter showing the alert must not be destroyed under it.
    static bool destroyed = false;
    // Starts as true so that the test also fails if showAlert never runs. Both flags are static
    // because the member functions of a local class cannot use the automatic variables around
    // them.
    static bool destroyedDuringAlert = true;
    struct ReplacedPresenter : platform::AlertPresenter
    {
        ~ReplacedPresenter() override { destroyed = true; }
        void showAlert(const QString &, const std::optional<QString> &) override
        {
            // This drops the global reference while showAlert is still running; from here on only
            // a reference held by the caller keeps the object alive.
            platform::setAlertPresenter(nullptr);
            destroyedDuringAlert = destroyed;
        }
        bool confirm(const QString &, const std::optional<QString> &, const QString &,
                     const std::optional<QString> &) override
        {
            return false;
        }
    };
    // The pointer is passed as a temporary and the test keeps none, so the presenter must be gone
    // once show has returned.
    platform::setAlertPresenter(std::make_shared<ReplacedPresenter>());
    QKAlert::show(QStringLiteral("Closing"), std::nullopt);
    EXPECT_FALSE(destroyedDuringAlert);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(platform::alertPresenter(), nullptr);
}
