#pragma once

#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Import/import-context.h"
#include "Platform/Foundation/operation.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>

class DocumentSchema;
class ImportJournal;
class JavascriptEInvoiceAPI;
class ImportLibrary;
class QKImportSession;

// Brings one item into one open library: a local file, a remote URL, or bytes with their type.
// Creators make it with create(), set importSession and then either url (with objectUID to
// update an existing document) or importData with importUTI, and add it to the library's import
// queue, which calls main().
//
// The pipeline, each step a member function in the file of its role:
//   qk-import-operation.cpp           main(), the document record, success, cancel and error;
//   qk-import-operation-load.cpp      the item's bytes, loading and conversion to PDF;
//   qk-import-operation-duplicate.cpp the duplicate check and question;
//   qk-import-operation-features.cpp  text, recognition and recognised values;
//   qk-import-operation-store.cpp     the stored files and the move of the source to the trash.
//
// Threads: main() runs on a thread of the import queue; every record is read and written inside
// the operation's private context's perform blocks. Work that must run on the main thread (the
// duplicate question, the web rendering) is handed there synchronously, and only when the
// library is not ending: the close road waits for the import queue with a nested event loop
// that serves those hand-overs, and an ending library or a cancelled operation ends every wait.
// Everything else the operation hands to the main thread is asynchronous.
class QKImportOperation : public platform::Operation
{
public:
    // Larger items are refused before they are read: the whole item is held in memory
    // several times over while it is converted and stored.
    static constexpr qint64 maxImportFileSize = qint64(512) * 1024 * 1024;

    // Throws VqThrowException ("QKImportOperation: Library is nil", logged as an error) for
    // no library.
    static std::shared_ptr<QKImportOperation> create(const std::shared_ptr<ImportLibrary> &library);

    // Set by the creator before the operation is queued.
    std::optional<QString> objectUID;
    std::optional<QUrl> url;
    std::optional<QByteArray> importData;
    std::optional<QString> importUTI;
    std::shared_ptr<QKImportSession> importSession;

    void main() override;

    // What the user knows the item by: its path or web address, else what it is.
    QString itemDescription() const;
    // True once the item is in the library: imported, or found there already. Any thread.
    bool endedInLibrary() const { return m_endedInLibrary.load(); }

protected:
    explicit QKImportOperation(const std::shared_ptr<ImportLibrary> &library);

private:
    // --- qk-import-operation.cpp
    void mainImport();
    // Whether the library is alive and closing or closed.
    bool libraryIsEnding() const;
    // Throws operationCancelled when the operation is cancelled (or, with library, the library
    // is ending).
    void checkCancelled(bool library = false) const;
    void fetchExistingDocument();
    void prepareDocument();
    void handleSuccessfulImport();
    void handleCancelledImport();
    void handleImportError(const std::exception_ptr &error);
    void cleanupImport();
    // Runs the block on the private context's queue and waits.
    template<class Block>
    auto onContext(Block &&block)
    {
        return m_privateMOC->performAndWaitResult(std::forward<Block>(block));
    }

    // --- qk-import-operation-load.cpp
    void prepareDataFromImportData();
    // The item as received, also the content to convert.
    void takeContent(const QByteArray &bytes, const QString &typeIdentifier);
    void prepareDataFromURL();
    void loadLocalContent();
    void loadLocalFileData(const QUrl &file);
    void loadRemoteContent();
    void loadDataFromURL(const QUrl &remote, const QString &typeIdentifier);
    void processPDFContent();
    void processXMLContent();
    void processHTMLContent();
    void processImageContent();
    void processEmailContent();
    void applyEInvoiceFindings();
    static JavascriptEInvoiceAPI &eInvoiceScript();
    void convertHTMLToPDF(const QUrl &page);
    void convertHTMLToPDF(const QByteArray &html, bool fromMail);

    // --- qk-import-operation-duplicate.cpp
    bool isDuplicate();
    bool askImportDuplicate();
    // The content key the duplicate check reserved, given back when the item is not stored.
    void releaseDuplicateReservation();

    // --- qk-import-operation-features.cpp
    void extractFeaturesAndText();
    void parseFeatures();
    void handlePDFOCRIfNeeded();
    void applyFeatures();

    // --- qk-import-operation-store.cpp
    void finishDocument();
    void storeAssets();
    void scheduleTrashIfNeeded();

    std::weak_ptr<ImportLibrary> m_library;
    ImportContext m_context;
    std::optional<QString> m_assetOriginal;
    std::optional<QByteArray> m_originalData;
    std::shared_ptr<DocumentSchema> m_doc;
    std::optional<QString> m_uti;
    std::optional<QByteArray> m_data;
    std::optional<QString> m_originalUTI;
    std::shared_ptr<QKPrivateManagedObjectContext> m_privateMOC;
    // The content key of the duplicate question, when it reserved one.
    std::optional<std::pair<qint64, QString>> m_reservedKey;
    // The document was saved with its imported content.
    bool m_stored = false;
    bool m_assetStored = false;
    // The recognition pass made the PDF's text.
    bool m_recognised = false;
    // The library's import journal and the document's uid in it, while noted there; held so
    // that the note ends even when the library has gone meanwhile.
    std::shared_ptr<ImportJournal> m_journal;
    std::atomic<bool> m_endedInLibrary {false};
    std::optional<QString> m_journalUid;
};

// After an import: queues the exchange-rate update of the document `uid` on the main thread,
// where it runs while the library is alive and not closing.
void queueExchangeRateUpdate(std::weak_ptr<ImportLibrary> library, const QString &uid);
