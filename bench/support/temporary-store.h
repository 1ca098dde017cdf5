#pragma once

#include "Database/CoreData/core-data-stack.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Store/managed-object-context.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace bench {

// A fresh object store of a benchmark in a folder of its own, removed with it: the main
// context over it, and the SQLite file's URL for the reference job that reads the same file.
struct TemporaryStore
{
    explicit TemporaryStore(const QString &fileName = QStringLiteral("database-18.sqlite"))
        : url(QUrl::fromLocalFile(folder.filePath(fileName))),
          main(vqSetupCoreDataStack(url, platform::Bundle::mainBundle(), nullptr))
    { }

    QTemporaryDir folder;
    QUrl url;
    std::shared_ptr<platform::ManagedObjectContext> main;
};

} // namespace bench
