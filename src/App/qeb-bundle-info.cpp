/*
 * Fills the application's identity from constants fixed at build time and derives the release name
 * and the beta answer from it.
 */
#include "App/qeb-bundle-info.h"

#include "folvara-version.h"

QebBundleInfo QebBundleInfo::main()
{
    QebBundleInfo info;
    info.identifier = QStringLiteral("com.parvello.folvara");
    info.shortVersion = QStringLiteral(FOLVARA_VERSION);
    if (const QString build = QStringLiteral(FOLVARA_BUILD_NUMBER); !build.isEmpty())
        info.version = build;
    info.name = QStringLiteral("Folvara");
    return info;
}

QString QebBundleInfo::releaseID() const
{
    return identifier.value_or(QString()) + u'@' + shortVersion.value_or(QString()) + u'+'
        + version.value_or(QString());
}

bool QebBundleInfo::isBetaBuild() const
{
    // Without a short version the optional tests false, so the build counts as no beta.
    return shortVersion && shortVersion->contains(u'b');
}
