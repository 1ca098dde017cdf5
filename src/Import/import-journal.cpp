/*
 * Keeps one small JSON file per running import, so that a later start can tell which imports never
 * ended. begin() writes the file and end() removes it, both deriving its name from the document's
 * uid; entries() reads back what is left and clear() empties the folder. No state is held in
 * memory beyond the folder path, so the files themselves are the journal.
 */
#include "Import/import-journal.h"

#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>

namespace {

const QString fileSuffix = QStringLiteral(".json");

// A uid names a file of the folder only when it is a plain file name.
bool isFileName(const QString &uid)
{
    // An empty uid would give the bare name ".json", a slash would lead into another folder, and a
    // null character would cut the path short at the system call. begin() and end() both ask this
    // before they touch a path.
    return !uid.isEmpty() && uid != u"." && uid != u".." && !uid.contains(QLatin1Char('/'))
        && !uid.contains(QChar(0));
}

} // namespace

QString ImportJournal::folderForLocation(const QString &locationFolder)
{
    // Cleaning drops a trailing slash, so "/data/lib/" gives "/data/lib.imports" beside the
    // folder; without it the result would be "/data/lib/.imports" inside it.
    return QDir::cleanPath(locationFolder) + QStringLiteral(".imports");
}

ImportJournal::ImportJournal(QString folder) : m_folder(std::move(folder)) { }

QString ImportJournal::filePath(const QString &documentUid) const
{
    return QDir(m_folder).filePath(documentUid + fileSuffix);
}

bool ImportJournal::begin(const Entry &entry)
{
    if (!isFileName(entry.documentUid)) {
        vqLog().warning(QStringLiteral("#import journal refuses the uid ") + entry.documentUid);
        return false;
    }
    const QVariantMap object {{QStringLiteral("document"), entry.documentUid},
                              {QStringLiteral("new"), entry.newDocument},
                              {QStringLiteral("item"), entry.item},
                              {QStringLiteral("client"), entry.clientId}};
    try {
        // A second begin() for the same uid replaces the earlier file, as the name depends on the
        // uid alone.
        platform::writeFileAtomically(filePath(entry.documentUid), vqJSONData(object));
        return true;
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#import journal not written: ")
                        + QString::fromUtf8(error.what()));
        return false;
    }
}

void ImportJournal::end(const QString &documentUid)
{
    if (isFileName(documentUid))
        QFile::remove(filePath(documentUid));
}

QList<ImportJournal::Entry> ImportJournal::entries() const
{
    QList<Entry> result;
    const QStringList names
        = QDir(m_folder).entryList({QStringLiteral("*") + fileSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(QDir(m_folder).filePath(name));
        // The try sits inside the loop, so one bad file costs only its own entry and the others
        // are still returned.
        try {
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            const QVariantMap object = vqJSONDecodeObject(file.readAll());
            const QVariant isNew = object.value(QStringLiteral("new"));
            // Only "document" is required, and its absence leaves the entry out. A "new" that is
            // missing or no Boolean counts as true, and the other two texts fall back to empty.
            result.append(
                {vqJSONRequiredText(object, QStringLiteral("document")),
                 isNew.typeId() == QMetaType::Bool ? isNew.toBool() : true,
                 vqJSONOptionalText(object, QStringLiteral("item")).value_or(QString()),
                 vqJSONOptionalText(object, QStringLiteral("client")).value_or(QString())});
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("#import journal entry %1 unreadable: %2")
                                .arg(name, QString::fromUtf8(error.what())));
        }
    }
    return result;
}

void ImportJournal::clear()
{
    QDir folder(m_folder);
    // Takes hidden files and files without the .json suffix too, which entries() would not list.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}
