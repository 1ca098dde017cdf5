/*
 * Exercises the password overlay of an encrypted library, from the first key press to the opened
 * or closed library. The fixture opens a library whose password is "right horse" and wraps the
 * overlay's unlock handler in a counter, so a test can tell how many attempts really began. An
 * attempt runs beside the event loop, so the tests submit, wait for its end and only then read the
 * outcome. One test uses a bare view with its own slow handler, to show that an attempt can
 * outlive its view.
 */
#include "Library/Views/vq-overlay-view-controller.h"
#include "Library/Views/vq-unlock-view-controller.h"
#include "shell-fixture.h"
#include "support/log-capture.h"
#include "support/look-scope.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

using shelltest::ShellFixture;

namespace {

class LibraryUnlock : public ::testing::Test, public ShellFixture
{
protected:
    // An encrypted library whose password view counts the attempts it starts.
    VqUnlockViewController *openEncrypted()
    {
        library = open(libtest::makeLibraryFolder(QStringLiteral("right horse")));
        window = windowOf(library);
        // Answers null when the overlay does not come in time, so callers assert the result before
        // using it.
        if (!waitFor([&] { return overlayOf<VqUnlockViewController>(window) != nullptr; }))
            return nullptr;
        VqUnlockViewController *view = overlayOf<VqUnlockViewController>(window);
        view->view()->resize(800, 600);
        // The view's own handler is copied before it is replaced, and the wrapper calls that copy,
        // so the real password check still decides. The count goes up before the check, so failed
        // attempts count too.
        const auto attempt = view->onUnlock;
        view->onUnlock = [this, attempt](const QString &password) {
            ++attempts;
            return attempt(password);
        };
        return view;
    }
    QPushButton *unlockButton(VqUnlockViewController *view) const
    {
        return view->view()->findChild<QPushButton *>(QStringLiteral("unlockSubmit"));
    }
    // Call it after a submit: a view that has not started an attempt is not unlocking either, and
    // the wait would end at once.
    bool waitForAttemptEnd(VqUnlockViewController *view)
    {
        return waitFor([view] { return !view->isUnlocking(); });
    }

    std::shared_ptr<QKFolvaraLibrary> library;
    QKFolvaraWindowController *window = nullptr;
    // Atomic because the handler that raises it can run on a pool thread while the test reads it
    // here.
    std::atomic<int> attempts {0};
};

TEST_F(LibraryUnlock, AnEmptyPasswordCannotBeSubmittedAndReturnTwiceMakesOneAttempt)
{
    VqUnlockViewController *view = openEncrypted();
    ASSERT_TRUE(view);
    EXPECT_FALSE(unlockButton(view)->isEnabled());
    // Return and submit() do not go through the disabled button, so the view has to refuse the
    // empty password on these ways as well.
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    view->submit();
    EXPECT_EQ(attempts, 0);
    EXPECT_FALSE(view->isUnlocking());

    view->passwordField()->setText(QStringLiteral("wrong"));
    EXPECT_TRUE(unlockButton(view)->isEnabled());
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    // Arrives while the first attempt is still running and has to be ignored, not queued: the
    // count ends at 1.
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(view->isUnlocking());
    EXPECT_FALSE(unlockButton(view)->isEnabled());
    ASSERT_TRUE(waitForAttemptEnd(view));
    EXPECT_EQ(attempts, 1);
}

TEST_F(LibraryUnlock, WrongThreeTimesThenRightOpensTheLibraryOnce)
{
    LogCapture log;
    VqUnlockViewController *view = openEncrypted();
    ASSERT_TRUE(view);
    QLabel *error = view->view()->findChild<QLabel *>(QStringLiteral("unlockError"));
    // Near misses: a part of the password, another case and a trailing space. All must fail, so
    // the text is neither trimmed nor compared without regard to case.
    for (const char *wrong : {"horse", "Right horse", "right horse "}) {
        view->passwordField()->setText(QString::fromLatin1(wrong));
        view->submit();
        ASSERT_TRUE(waitForAttemptEnd(view));
        EXPECT_TRUE(view->errorMessage());
        EXPECT_TRUE(error->isVisibleTo(view->view()));
        // The field is emptied after a failure, so the next try starts from nothing.
        EXPECT_TRUE(view->passwordField()->text().isEmpty());
        EXPECT_EQ(library->libraryState(), LibraryState::initializing);
    }
    EXPECT_EQ(attempts, 3);
    view->passwordField()->setText(QStringLiteral("right horse"));
    view->submit();
    // Waits for the library instead of the attempt's end, since loading goes on after the password
    // is accepted.
    ASSERT_TRUE(waitFor([&] { return library->libraryState() == LibraryState::ready; }));
    // 3 wrong attempts and 1 right one.
    EXPECT_EQ(attempts, 4);
    // The failures must not start loading, and the success must start it once.
    EXPECT_EQ(log.messages(VqLogLevel_info)
                  .filter(QStringLiteral("#startup Loading library contents (Overlay start)"))
                  .size(),
              1);
    EXPECT_TRUE(window->didFinishLoading());
}

TEST_F(LibraryUnlock, TheWrongPasswordTextReadsInBothLooks)
{
    for (const bool dark : {false, true}) {
        // Set before the library opens, so the overlay is built in this look; it ends with each
        // pass of the loop. Each pass opens a new library and replaces the fixture's pointers.
        const LookScope look(dark);
        VqUnlockViewController *view = openEncrypted();
        ASSERT_TRUE(view);
        view->passwordField()->setText(QStringLiteral("horse"));
        view->submit();
        ASSERT_TRUE(waitForAttemptEnd(view));
        QLabel *error = view->view()->findChild<QLabel *>(QStringLiteral("unlockError"));
        ASSERT_TRUE(error && error->isVisibleTo(view->view()));
        // Measured on the text as drawn in its window, so the background behind it counts too.
        EXPECT_GE(renderedContrast(renderedInWindow(error)), 4.5) << (dark ? "dark" : "light");
    }
}

TEST_F(LibraryUnlock, CancelDuringAnAttemptClosesAndALateSuccessIsDropped)
{
    LogCapture log;
    VqUnlockViewController *view = openEncrypted();
    ASSERT_TRUE(view);
    // The right password, so that the running attempt would open the library if its answer were
    // still heeded.
    view->passwordField()->setText(QStringLiteral("right horse"));
    view->submit();
    ASSERT_TRUE(view->isUnlocking());
    QTest::mouseClick(view->view()->findChild<QPushButton *>(QStringLiteral("unlockCancel")),
                      Qt::LeftButton);
    // Checked directly after the click: the cancel closes the library without waiting for the
    // attempt.
    EXPECT_EQ(library->libraryState(), LibraryState::closed);
    // The attempt ends with the right password after the cancel: nothing more happens.
    QTest::qWait(1500);
    EXPECT_EQ(library->libraryState(), LibraryState::closed);
    // No core means that the late success did not open the database behind the closed window.
    EXPECT_FALSE(library->core());
    EXPECT_TRUE(log.messages(VqLogLevel_info)
                    .filter(QStringLiteral("#startup Loading library contents"))
                    .isEmpty());
}

// The application's end waits for Qt's global pool before the program's singletons go, so an
// attempt still running when the user quits (its view already gone) must be one of the pool's.
TEST(LibraryUnlockAttempt, AnAttemptOutlivingItsViewIsWaitedForAtTheApplicationsEnd)
{
    // Both flags are set on the pool's thread and read on this one. The handler holds them by
    // reference, so the attempt has to end before this function returns.
    std::atomic<bool> started {false};
    std::atomic<bool> finished {false};
    auto *view = new VqUnlockViewController;
    view->view();
    view->onUnlock = [&](const QString &) {
        started = true;
        // Keeps the attempt running well past the deletion below; finished is set only after it,
        // so it proves the wait was a real one.
        QThread::msleep(300);
        finished = true;
        return false;
    };
    view->passwordField()->setText(QStringLiteral("pw"));
    view->submit();
    delete view; // the window closes during the attempt
    // Succeeds only if the pool empties within 10 seconds. An attempt on a thread of its own would
    // not be waited for, and finished would still be false below.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    EXPECT_TRUE(started);
    EXPECT_TRUE(finished);
    QCoreApplication::processEvents(); // the late answer finds no view and changes nothing
}

TEST_F(LibraryUnlock, TheCapsLockRowFollowsTheKeyboard)
{
    VqUnlockViewController *view = openEncrypted();
    ASSERT_TRUE(view);
    QWidget *row = view->view()->findChild<QWidget *>(QStringLiteral("capsLockRow"));
    EXPECT_FALSE(row->isVisibleTo(view->view()));
    // The state is passed in directly, so the test does not depend on the real key.
    view->updateCapsLock(true);
    EXPECT_TRUE(view->isCapsLockOn());
    EXPECT_TRUE(row->isVisibleTo(view->view()));
    view->updateCapsLock(false);
    EXPECT_FALSE(row->isVisibleTo(view->view()));
}

} // namespace
