/*
 * Checks that the alert functions pass their texts to the installed alert presenter, and that a
 * confirmation asked for on a worker thread is answered on the main thread. The fixture installs a
 * presenter that writes each call into a journal and answers with a preset value. The tests
 * compare the journal, whose order is the order of the calls.
 */
#include "Libs/Extensions/alerts.h"
#include "Platform/Foundation/alert-presenter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {
struct RecordingPresenter : platform::AlertPresenter
{
    void showAlert(const QString &message, const std::optional<QString> &information) override
    {
        // "-" stands for absent information, which keeps it apart from an empty text.
        journal += QStringLiteral("show:") + message + QLatin1Char('|')
            + information.value_or(QStringLiteral("-"));
    }
    bool confirm(const QString &message, const std::optional<QString> &information,
                 const QString &defaultButton, const std::optional<QString> &cancelButton) override
    {
        journal += QStringLiteral("confirm:") + message + QLatin1Char('|')
            + information.value_or(QStringLiteral("-")) + QLatin1Char('|') + defaultButton
            + QLatin1Char('|') + cancelButton.value_or(QStringLiteral("-"));
        confirmedOnMain = QThread::currentThread() == qApp->thread();
        return answer;
    }
    QStringList journal;
    bool answer = true;
    bool confirmedOnMain = false;
};

class AlertsTest : public testing::Test
{
protected:
    void SetUp() override { platform::setAlertPresenter(presenter); }
    // The presenter is set for the whole process, so it is taken out again before the next test.
    void TearDown() override { platform::setAlertPresenter(nullptr); }
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
};
} // namespace

TEST_F(AlertsTest, ErrorAndPlainAlerts)
{
    vqShowErrorAlert(QStringLiteral("The export failed."));
    vqShowAlert(QStringLiteral("Imported"), QStringLiteral("3 documents"));
    vqShowAlert(QStringLiteral("Imported"));
    EXPECT_EQ(presenter->journal,
              (QStringList {"show:The export failed.|-", "show:Imported|3 documents",
                            "show:Imported|-"}));
    const VqUserAlertError error(QStringLiteral("m"));
    EXPECT_EQ(VqUserAlertError::domain(), "com.parvello.error");
    EXPECT_EQ(int(error.code()), 1);
}

TEST_F(AlertsTest, ConfirmFromAWorkerRunsOnTheMainThread)
{
    // The presenter's answer differs from the initial value of the local `answer`, so false at the
    // end can only have come through the confirmation.
    presenter->answer = false;
    bool answer = true;
    QEventLoop loop;
    std::thread worker([&] {
        answer = vqConfirmOnMainThread(QStringLiteral("Delete?"), QStringLiteral("For good"));
        // Queued, so the quit waits as an event until the loop runs, even if the worker is done
        // before exec().
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The main thread has to process events while the worker waits for its answer. Joining first
    // would block both threads.
    loop.exec();
    worker.join();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(presenter->confirmedOnMain);
    // The call names no buttons, so "OK" and "Cancel" are the defaults.
    EXPECT_EQ(presenter->journal, QStringList {"confirm:Delete?|For good|OK|Cancel"});
}

TEST_F(AlertsTest, WithoutAPresenterConfirmAnswersFalse)
{
    // Undoes what SetUp() installed, so there is nobody to ask.
    platform::setAlertPresenter(nullptr);
    EXPECT_FALSE(vqConfirmOnMainThread(QStringLiteral("Delete?")));
    vqShowAlert(QStringLiteral("nobody sees this"));
}
