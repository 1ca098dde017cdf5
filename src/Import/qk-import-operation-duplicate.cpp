// Whether the item is already in the library, and what becomes of the document that holds it.
#include "Database/Assets/asset-content.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/settings-value.h"
#include "Import/import-error.h"
#include "Import/import-library.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import-session.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QFileInfo>

// A statusCode of 333 marks a document that an import found again.
static constexpr qint64 foundAgainStatusCode = 333;

bool QKImportOperation::isDuplicate()
{
    const std::shared_ptr<ImportLibrary> library = m_library.lock();
    const QString description = name().isEmpty() ? QStringLiteral("import operation") : name();
    if (!library) {
        vqLog().error(QStringLiteral("Library is nil in ") + description);
        return false;
    }
    if (!m_privateMOC) {
        vqLog().error(QStringLiteral("Private MOC is nil in ") + description);
        return false;
    }
    if (!importSession) {
        vqLog().error(QStringLiteral("Import session is nil in ") + description);
        return false;
    }

    // The key is computed here rather than by the cache, so that the reservation the cache
    // makes for new content can be given back when this item is not stored after all.
    AssetContent content;
    try {
        if (m_assetOriginal) {
            // Oversized files fail later with their own message; their checksum is not worth
            // reading gigabytes for.
            if (QFileInfo(*m_assetOriginal).size() > maxImportFileSize)
                return false;
            content = assetContentForFile(QUrl::fromLocalFile(*m_assetOriginal));
        } else if (m_originalData) {
            content = assetContentForData(*m_originalData);
        } else {
            return false;
        }
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("findDuplicate error ") + QString::fromUtf8(error.what()));
        return false;
    }
    if (content.size < 1 || content.checksum.isEmpty())
        return false;
    const std::optional<QString> uid
        = library->duplicatesCache()->findDuplicate(content.size, content.checksum);
    if (!uid) {
        m_reservedKey = std::make_pair(content.size, content.checksum);
        return false;
    }

    // No value (no usable store) counts as on, as does a library that never set the option
    // (the model's default).
    const QVariant detection
        = vqSettingsValue(*m_privateMOC, SettingsSchema::Keys::sDuplicateDetection);
    if (detection.isValid() && !detection.isNull() && !detection.toBool()) {
        vqLog().info(QStringLiteral("Duplicate detection disabled, allowing import of duplicate: ")
                     + *uid);
        return false;
    }
    // The user log names every item the library already holds, by its file.
    const QString item = m_assetOriginal ? QFileInfo(*m_assetOriginal).fileName() : description;
    const QString skipped = vqLocalizedFormat(QStringLiteral("import.duplicateSkipped"), {item});
    vqLog().user(skipped);
    importSession->addDuplicateMessage(skipped);
    if (importSession->hasSourceID())
        return true;

    const bool changed = onContext([&] {
        const auto existing = vqGetRecord<DocumentSchema>(m_privateMOC.get(), uid);
        if (!existing)
            return false;
        if (existing->vqIsArchived() && importSession->isManualMode())
            existing->setArchived(false);
        existing->setImportGroupDate(importSession->date());
        existing->setStatusCode(foundAgainStatusCode);
        return true;
    });
    if (changed) {
        m_privateMOC->vqSaveToParent();
        const void *scope = library->mainContext().get();
        platform::QebQueue::main(
            [scope] {
                platform::NotificationCenter::defaultCenter().post(
                    NotificationName::vqShouldUpdateView, nullptr,
                    NotificationName::scopedToLibrary(scope));
            },
            true);
    }
    return true;
}

bool QKImportOperation::askImportDuplicate()
{
    auto ask = [this] {
        // The close road serves this hand-over while it waits for the queue; a question asked
        // then would hold the close behind a modal alert, so an ending library answers no.
        if (isCancelled() || libraryIsEnding())
            return false;
        const std::shared_ptr<platform::AlertPresenter> presenter = platform::alertPresenter();
        if (!presenter)
            return false;
        // The first button ("No") is the default; only the second imports.
        return !presenter->confirm(vqLocalized(QStringLiteral("duplicate.title")),
                                   vqLocalized(QStringLiteral("duplicate.message")),
                                   vqLocalized(QStringLiteral("duplicate.buttonNo")),
                                   vqLocalized(QStringLiteral("duplicate.buttonYes")));
    };
    bool answer = false;
    try {
        answer = platform::QebQueue::sync(ask);
    } catch (const std::exception &) {
        // The application is closing down: nothing is imported twice.
        return false;
    }
    checkCancelled(true);
    return answer;
}

void QKImportOperation::releaseDuplicateReservation()
{
    if (!m_reservedKey)
        return;
    if (const std::shared_ptr<ImportLibrary> library = m_library.lock())
        library->duplicatesCache()->releaseReservation(m_reservedKey->first, m_reservedKey->second);
    m_reservedKey.reset();
}
