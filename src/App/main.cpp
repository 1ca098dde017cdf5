#include "App/Views/app-shell.h"
#include "App/Views/qeb-application.h"
#include "App/app-services.h"
#include "App/qk-app-delegate.h"
#include "App/quit-signals.h"
#include "App/single-instance.h"
#include "Applescript/folvara-scripting.h"
#include "Applescript/scripting-command-line.h"
#include "Libs/UI/Views/app-style.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Platform/Foundation/local-time.h"
#include "Platform/Vision/recognize-text-request.h"
#include "Web/Webview/web-app-profile.h"
#include "folvara-version.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTextStream>

namespace {

// The platform plug-in needs a display; without one Qt would abort with a message about
// plug-ins that does not tell the user what to do.
bool hasDisplay()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    platform::RecognizeTextRequest::prepareProcessEnvironment(); // before any thread starts
    platform::pinLocalTimeZoneFile();
    VqWebToPDF::prepareProcessEnvironment(); // before the application object

    QStringList arguments;
    for (int n = 1; n < argc; ++n)
        arguments.append(QString::fromLocal8Bit(argv[n]));
    // These print and end before anything is made: no window, no settings written.
    if (arguments.value(0) == u"--help" || arguments.value(0) == u"-h") {
        QTextStream(stdout) << commandLineHelp();
        return 0;
    }
    if (arguments.value(0) == u"--version") {
        QTextStream(stdout) << "Folvara " << FOLVARA_VERSION << Qt::endl;
        return 0;
    }
    // Sub-commands that need no display run here, before the window system is asked.
    if (const std::optional<int> status = runScriptingCommandLine(argc, argv))
        return *status;
    if (const std::optional<QString> option = unknownLaunchOption(arguments)) {
        QTextStream(stderr) << "folvara: unknown option " << *option << "\n\n" << commandLineHelp();
        return 2;
    }

    if (!hasDisplay()) {
        QTextStream(stderr) << "Folvara needs a graphical display, and none was found (neither "
                               "DISPLAY nor WAYLAND_DISPLAY is set).\nTo run it without one, "
                               "start it under a virtual display: xvfb-run folvara"
                            << Qt::endl;
        return 1;
    }

    vqRegisterWebSchemes(); // the web engine takes schemes only before the application object
    QebApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Folvara"));
    QCoreApplication::setOrganizationName(QStringLiteral("Folvara"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FOLVARA_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // Desktops match windows, launchers and the badge to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("folvara"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("folvara"),
                                                 QIcon(QStringLiteral(":/Desktop/folvara.svg"))));
    AppStyle::install();

    // A second start hands what it names to the running application and ends.
    SingleInstance instance;
    if (instance.handOver(arguments, QDir::currentPath()))
        return 0;
    // Two starts at once: the one that did not get the socket hands over to the other.
    if (!instance.listen() && instance.handOver(arguments, QDir::currentPath()))
        return 0;

    installAppServices();
    QKAppDelegate delegate;
    AppShell shell(delegate);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate,
                     &QKAppDelegate::openArguments);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &shell, &AppShell::quit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &QKAppDelegate::handleApplicationShouldTerminate);

    // The command line's export and import reach this program over the session bus (the
    // service logs why when it cannot offer them).
    startFolvaraScriptingService();
    delegate.setLaunchArguments(arguments, QDir::currentPath());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
