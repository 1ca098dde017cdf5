// The application's service windows: About, the settings window, the support form and the
// question before an error report leaves.
#include "App/Views/qk-about-window.h"
#include "App/Views/qk-settings-window-controller.h"
#include "App/Views/widget-alert-presenter.h"
#include "Platform/Outside/Views/support-form-window.h"
#include "screenshot-registry.h"

#include <QMessageBox>
#include <QVBoxLayout>

namespace {

// The settings window lives in its controller; the shot holds both.
class SettingsHost : public QWidget
{
public:
    SettingsHost()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *window = m_controller.window();
        // Setting the plain widget flag along with the parent turns the separate window into an
        // embedded child, so it is drawn as part of the host.
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        setMinimumSize(window->minimumSize());
        resize(680, 460);
        setWindowTitle(window->windowTitle());
    }

private:
    // Members are destroyed before the QWidget base deletes its children, so the controller goes
    // before the host would delete the window as a child.
    QKSettingsWindowController m_controller;
};

// The form over a kit filled as the program fills it.
class SupportHost : public QWidget
{
public:
    SupportHost()
    {
        m_kit.subjectTypes = {QStringLiteral("Support Request")};
        m_kit.body = QStringLiteral("Importing a scanned invoice stops at 80 %.");
        // The second member of each entry is left empty: the menu has its texts but no behaviour
        // supplied here.
        m_kit.menu = {{QStringLiteral("Attach Selected Documents"), {}},
                      {QStringLiteral("Attach Library"), {}},
                      {QStringLiteral("Attach Preferences"), {}},
                      {QStringLiteral("Attach Log Files"), {}}};
        // The attachments are filler, 48213 and 3120 bytes of the letter x, so no real log or
        // preferences are read.
        m_kit.addAttachment({QStringLiteral("Folvara.log"), QByteArray(48213, 'x')});
        m_kit.addAttachment({QStringLiteral("Preferences.plist"), QByteArray(3120, 'x')});
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The kit has to be complete at this point, since the form is built from it.
        auto *form = new platform::SupportFormWindow(m_kit, this);
        // Clears the window type, so that the form sits in the host's layout instead of opening by
        // itself.
        form->setWindowFlags(Qt::Widget);
        layout->addWidget(form);
        setMinimumSize(form->minimumSize());
        resize(560, 560);
        setWindowTitle(form->windowTitle());
    }

private:
    // A member and not a local, so that it lasts beyond the constructor that hands it to the form.
    platform::SupportKit m_kit;
};

// The static object holds a name and a function; the window itself is built when that function is
// called.
const screenshots::Registration aboutShot {{
    QStringLiteral("app-about"),
    [] {
        // Fixed bundle values keep the name, version and build number in the picture independent
        // of the running test program.
        return std::make_unique<QKAboutWindow>(
            QebBundleInfo {QStringLiteral("com.parvello.folvara"), QStringLiteral("2.1"),
                           QStringLiteral("345"), QStringLiteral("Folvara")});
    },
}};

const screenshots::Registration settingsShot {{
    QStringLiteral("app-settings"),
    [] { return std::make_unique<SettingsHost>(); },
}};

const screenshots::Registration supportShot {{
    QStringLiteral("app-support-form"),
    [] { return std::make_unique<SupportHost>(); },
}};

const screenshots::Registration consentShot {{
    QStringLiteral("app-report-consent"),
    [] {
        // The box comes from the presenter's own factory, so the picture follows changes made to
        // the alert there.
        std::unique_ptr<QMessageBox> alert = WidgetAlertPresenter::makeChoiceAlert(
            QStringLiteral("Folvara ran into a problem"),
            QStringLiteral("May Folvara send a report of this problem to its developers? The "
                           "report holds no document contents.\n\nThe library could not be "
                           "saved: the disk is full."),
            {QStringLiteral("Send with Comment…"), QStringLiteral("Send Report"),
             QStringLiteral("Cancel")});
        // A modal box would block input to other windows while it is shown.
        alert->setWindowModality(Qt::NonModal);
        // Ownership moves to a QWidget pointer, the common base of the windows made here. Deleting
        // through it works because QWidget has a virtual destructor.
        return std::unique_ptr<QWidget>(alert.release());
    },
}};

} // namespace
