#include "App/app-services.h"
#include "Applescript/scripting-command-line.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Platform/Vision/recognize-text-request.h"
#include "folvara-version.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    platform::RecognizeTextRequest::prepareProcessEnvironment(); // before any thread starts
    VqWebToPDF::prepareProcessEnvironment(); // before the application object
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Folvara"));
    QCoreApplication::setOrganizationName(QStringLiteral("Folvara"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FOLVARA_VERSION));
    installAppServices();
    if (const std::optional<int> status = runScriptingCommandLine(app.arguments()))
        return *status;

    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--version"))) {
        out << "Folvara " << FOLVARA_VERSION << Qt::endl;
        return 0;
    }
    out << "Folvara " << FOLVARA_VERSION
        << " is not yet a window application; only its libraries and tests are built." << Qt::endl;
    return 0;
}
