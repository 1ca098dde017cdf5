#pragma once

#include <QList>
#include <QString>

// The imports under way in one library location on this machine: one small file per import in
// a folder beside the location's folder (a rebuild of the local database empties that one),
// named by the uid of the document the import works on. It is
// written before the import's first save of the document and removed after its last, so a file
// that is still there when the library opens names an import that a crash or a kill ended (only
// one process per machine has the location open). Each file holds {"document": uid, "new":
// Boolean, "item": text, "client": the run's client id}.
//
// Threads: any; each import touches only its own file. Writes are crash-safe.
class ImportJournal
{
public:
    // The journal's folder for a location folder: its path with ".imports" appended.
    static QString folderForLocation(const QString &locationFolder);

    struct Entry
    {
        QString documentUid;
        bool newDocument = true; // made by the import, not an existing document it updates
        QString item; // what was imported, for the user: a path, a web address or a title
        QString clientId; // the client id under which the run stored its files

        bool operator==(const Entry &) const = default;
    };

    explicit ImportJournal(QString folder);

    // False, with a warning, when the file cannot be written; the import goes on without it.
    // A uid that could not name a file is refused the same way.
    bool begin(const Entry &entry);
    void end(const QString &documentUid);

    // The entries left over, by uid; a file that cannot be read is logged and left out.
    QList<Entry> entries() const;
    // Removes every entry.
    void clear();

private:
    QString filePath(const QString &documentUid) const;

    QString m_folder;
};
