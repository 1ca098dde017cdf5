// The main of folvara-share's tests: the process gets its own HOME and XDG folders and the
// offscreen platform, and runs GoogleTest inside the widget application that the sheet needs.
#include "support/test-environment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    testenv::isolateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Folvara"));
    QCoreApplication::setApplicationName(QStringLiteral("folvara-share"));
    return RUN_ALL_TESTS();
}
