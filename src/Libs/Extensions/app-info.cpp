/*
 * Reads the name and version from QCoreApplication and puts fixed texts in place of empty ones.
 */
#include "Libs/Extensions/app-info.h"

#include "Platform/Foundation/user-defaults.h"

#include <QCoreApplication>

QString vqAppName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("App") : name;
}

QString vqAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0") : version;
}

bool vqIsBeta()
{
    // The test is case-sensitive, and the substitute "0.0" has no "b".
    if (vqAppVersion().contains(QLatin1Char('b')))
        return true;
    return platform::UserDefaults::standard().boolValue(QStringLiteral("Beta"));
}
