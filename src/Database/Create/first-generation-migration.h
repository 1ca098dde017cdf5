#pragma once

#include "Platform/Foundation/error.h"

#include <QString>
#include <QUrl>
#include <optional>

class BaseEntity;
class VqStorage;

class MigrationError : public platform::Error
{
public:
    enum class Code { sqliteFileNotFound, coreDataStackSetupFailed };
    MigrationError(Code code, QString message) : Error(std::move(message)), m_code(code) { }
    Code code() const { return m_code; }

private:
    Code m_code;
};

// Converts the first-generation library folder `fromUrl` into a new library at `toUrl`: info
// file (sealed key material with a password), the warning file, a byte copy of
// "Settings.plist", one asset per stored file and one first transaction with a change record
// for every category, sender (as contact), document and tag. The source is only read, so a
// migration that fails part-way can simply run again. The new library is written as every new
// library is (vqWriteNewLibrary): a place that holds a library is refused, the info file comes
// last, and a failed step leaves nothing of the attempt at `toUrl`. Throws MigrationError
// before anything is written, or the error of the step that failed.
void migrateLibraryToNG(const QUrl &fromUrl, const QUrl &toUrl,
                        const std::optional<QString> &password);

// Copies the stored file of a first-generation storage record ("Documents/<uid>") into the new
// library as asset number `assetCounter`, advancing the counter, and answers its asset URL.
// Nothing, with a warning, for a file that is missing, unreadable, shorter than 5 bytes or
// cannot be written; nothing without a record or uid.
std::optional<QString> copyStorage(const BaseEntity *storageEntity, const QString &documentsFolder,
                                   VqStorage &storage, const QString &clientId,
                                   qint64 &assetCounter);
