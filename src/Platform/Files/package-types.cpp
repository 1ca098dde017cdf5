/*
 * Tells packages from plain folders by their extension. The extension list is built once from the
 * declared types, and the name test and the folder test are layered on top of it.
 */
#include "Platform/Files/package-types.h"

#include "Platform/Foundation/ut-type-table.h"
#include "Platform/Foundation/ut-type.h"

#include <QFileInfo>

namespace platform {

const QStringList &packageExtensions()
{
    // Derived from the declared types, so a package type is declared in one place only.
    static const QStringList extensions = [] {
        QStringList found;
        for (const UTTypeDeclaration &declaration : declaredUTTypes()) {
            const auto type = UTType::fromIdentifier(QString::fromLatin1(declaration.identifier));
            if (type && type->conforms(UTType::package()))
                found += type->filenameExtensions();
        }
        found.removeDuplicates();
        return found;
    }();
    return extensions;
}

bool hasPackageExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "Trip.folvara-space" has its dot at 4. A name without a dot gives -1 and a hidden name such
    // as ".folvara-space" gives 0; neither counts as having an extension.
    if (dot <= 0)
        return false;
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    for (const QString &known : packageExtensions()) {
        if (extension.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isPackageFolder(const QString &path)
{
    const QFileInfo info(path);
    // isDir() follows a link, while the extension is taken from the link's own name.
    return info.isDir() && hasPackageExtension(info.fileName());
}

} // namespace platform
