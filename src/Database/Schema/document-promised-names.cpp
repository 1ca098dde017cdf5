// The file names under which documents leave the application.
#include "Database/Schema/document-schema.h"
#include "Database/Schema/file-name-template.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/qeb-text.h"
#include "Platform/Store/managed-object-class.h"

#include <QHash>
#include <QSet>
#include <mutex>

namespace {

[[maybe_unused]] const bool dependentKeysRegistered = [] {
    platform::ManagedObjectClassRegistry::shared().registerDependentKeys(
        QStringLiteral("DocumentSchema"), QStringLiteral("promisedFileName"),
        {QStringLiteral("asset")});
    return true;
}();

const QString fallbackTorso = QStringLiteral("folvara-export");
const QString pdfExtension = QStringLiteral(".pdf");

// The names of the last unique-name run by document uid ("" for a document without uid).
struct PromisedFileNames
{
    std::mutex lock;
    QHash<QString, QString> names;
};

PromisedFileNames &vqPromisedFileNames()
{
    static PromisedFileNames table;
    return table;
}

QString tableKey(const DocumentSchema &document)
{
    return document.uid().value_or(QString());
}

// A name whose file name would be only the extension (a hidden ".pdf") counts as no name.
bool isUsableName(const QString &name)
{
    const std::optional<QString> last = vqGetLastPathComponent(name);
    return last && *last != pdfExtension;
}

} // namespace

QString DocumentSchema::promisedFileNameTorso() const
{
    // The template of the document's own library, whichever library is current.
    std::optional<QString> templateText;
    if (platform::ManagedObjectContext *moc = managedObjectContext()) {
        if (const auto settings = vqGetRecordIncludingDeleted<SettingsSchema>(
                moc, SettingsSchema::singletonUid.toString()))
            templateText = settings->sTemplateExport();
    }
    const std::shared_ptr<FileNameTemplate> expansion = fileNameTemplate().get();
    std::optional<QString> path
        = expansion ? expansion->filePath(evaluatedObject(), templateText) : std::nullopt;
    if (!path)
        return fallbackTorso;
    if (path->toLower().endsWith(pdfExtension))
        path->chop(pdfExtension.size());
    // Confined again after the ending is gone, so that "x/..pdf" cannot leave "x/..".
    return platform::stringBySanitizingFileNameAcceptFolderSlashes(*path).value_or(fallbackTorso);
}

QString DocumentSchema::promisedFileName() const
{
    {
        PromisedFileNames &table = vqPromisedFileNames();
        const std::lock_guard lock(table.lock);
        if (const auto it = table.names.constFind(tableKey(*this)); it != table.names.cend())
            return *it;
    }
    return promisedFileNameTorso() + pdfExtension;
}

QStringList DocumentSchema::uniquePromisedFileNames(
    const std::vector<std::shared_ptr<DocumentSchema>> &documents, bool withoutFolder)
{
    // The torsos read the store, so the run is computed first and the table replaced whole
    // afterwards: the lock is never held across a store call, and readers see either the old
    // run or the new one.
    QHash<QString, QString> names;
    QStringList result;
    QSet<QString> taken; // case-folded: "Invoice.pdf" and "invoice.pdf" are one file on many disks
    for (const std::shared_ptr<DocumentSchema> &document : documents) {
        if (!document)
            continue;
        const QString key = tableKey(*document);
        QString name = names.contains(key) ? names.value(key)
                                           : document->promisedFileNameTorso() + pdfExtension;
        if (withoutFolder && name.contains(QLatin1Char('/')))
            name = vqGetLastPathComponent(name).value_or(name);
        const QString base = name.chopped(qMin<qsizetype>(pdfExtension.size(), name.size()));
        for (int n = 1; taken.contains(name.toCaseFolded()); ++n)
            name = base + QLatin1Char(' ') + QString::number(n) + pdfExtension;
        if (!isUsableName(name)) {
            vqLog().warning(QStringLiteral("Not able to create unique file name for: ")
                            + document->description());
            const QString uid = document->uid().value_or(QString());
            name = (uid.isEmpty() ? vqUUID() : uid) + pdfExtension;
        }
        taken.insert(name.toCaseFolded());
        result.append(name);
        names.insert(key, name);
    }
    PromisedFileNames &table = vqPromisedFileNames();
    const std::lock_guard lock(table.lock);
    table.names = std::move(names);
    return result;
}
