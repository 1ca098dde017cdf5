// Shared main of every test executable: isolates the process (own HOME, XDG folders,
// runtime folder, offscreen platform), then runs GoogleTest inside a Qt application so that
// tests can spin event loops.
#include "App/app-services.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Platform/Vision/recognize-text-request.h"
#include "Web/Webview/web-app-profile.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <ctime>
#include <gtest/gtest.h>
#ifdef FOLVARA_TEST_WITH_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

static void isolateEnvironment()
{
    testenv::isolateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // ctest pins TZ and LC_ALL for every test (tests/CMakeLists.txt); a binary run by hand
    // without them gets the same values here.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_ALL", "C.UTF-8");
}

int main(int argc, char **argv)
{
    platform::RecognizeTextRequest::prepareProcessEnvironment(); // before any thread starts
    VqWebToPDF::prepareProcessEnvironment(); // before the application object
    vqRegisterWebSchemes(); // as the program does, before the application object
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    isolateEnvironment();
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("Folvara"));
    TestApplication::setOrganizationName(QStringLiteral("Folvara"));
    TestApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // The program's implementations of the interfaces that lower layers call.
    installAppServices();
    return RUN_ALL_TESTS();
}
