#pragma once

#include "Database/Pasteboard/pasteboard-file-promise-provider.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentSchema;
class QClipboard;
class QKFolvaraLibrary;
class QKImport;
class QKImportSession;
class QMimeData;

// The newest own type as read: the writing library's uid and the documents' JSON forms; each
// absent when missing or of another kind (elements that are no dictionaries are dropped).
struct VqOwnPasteboardPayload
{
    std::optional<QString> id;
    std::optional<QVariantList> items;
};

// The one place where pasteboard contents become imports, and where dragged or copied
// documents become pasteboard contents.
//
// A pasteboard is a QMimeData. Its items: the first holds every format of the data; each
// further entry of its "text/uri-list" is an item of its own that holds only that URL. The
// own, invoicing and banking types are formats named by their type strings; their content is
// a property list (binary or XML) or JSON text, which is what our own writer puts there.
//
// Reading (pasteboard-read.cpp) looks at each item in a fixed order of types and hands what it
// finds to the receiving library's import module, one new manual import session per read;
// everything pasted goes through the import's own safe reads (document JSON included). The
// reader keeps no state.
//
// Writing (pasteboard-write.cpp) makes one writer per document; the first writer of a set
// carries the set's JSON in the three generations of the own type. The writers of one drag or
// copy become one VqPasteboardMimeData, which writes each promised PDF when a receiver asks for
// "text/uri-list", into the writing library's private temporary folder (removed when it
// closes). The stored file is always read from the writer's own library.
//
// Main thread, but for what says otherwise.
class PasteboardHelper
{
public:
    static PasteboardHelper &shared();

    // --- reading
    // The formats that drop targets register for and that the reader knows, in order. The
    // platform's PDF, image and URL types are their MIME names here; the file URL and the URL
    // type are both "text/uri-list". The mail and promise names only let
    // containsSupportedType() answer true.
    static const QStringList &supportedPasteboardTypes();
    // Whether any format of the pasteboard is supported; false for no pasteboard or formats.
    static bool containsSupportedType(const QMimeData *pboard);
    // Imports what the pasteboard holds into the library, updating the document
    // `existingObjectUID` from the first URL when given; true when any item was taken.
    bool read(const QMimeData *pboard, const std::shared_ptr<QKFolvaraLibrary> &library,
              const std::optional<QString> &existingObjectUID = std::nullopt);

    // The banking application's transactions as document JSON, each through the JSON import.
    static void importMoneyMoneyTransactions(const QVariantList &transactions, QKImport &module,
                                             const std::shared_ptr<QKImportSession> &session);
    // One transaction's document JSON; nothing without a numeric "amount".
    static std::optional<QVariantMap> moneyMoneyTransactionJSON(const QVariantMap &transaction);
    // The shortest text of the amount as a 32-bit float, a whole number with ".0" ("100.0").
    static QString float32Text(double value);

    // File promises: a fresh promise folder watched by the library's import-folder observer,
    // whose visible, readable files go to `completion`. On this platform nothing delivers into
    // the folder (no sending application writes promised files), so only the folder and the
    // observer take part. False when the folder cannot be made.
    using PromisedFilesCompletion = std::function<void(const QStringList &paths)>;
    bool setupFilePromiseHandling(const QMimeData *pboard,
                                  const std::shared_ptr<QKFolvaraLibrary> &library,
                                  PromisedFilesCompletion completion);
    void triggerFilePromise(const QMimeData *pboard, const QString &destinationPath);
    static std::optional<QString> triggerPromiseForPasteboardType(const QMimeData *pboard);
    static const QStringList &filePromiseTypes();
    static std::optional<QString> createFilePromiseFolder();
    static bool containsFilePromiseType(const QStringList &types);
    // The paths that are non-empty, visible, existing, readable files.
    static QStringList filterPromisedFiles(const QStringList &paths);
    // False when the last component or one of its nine nearest ancestors begins with ".".
    static bool isVisiblePath(const QString &path);

    // The value of an own, invoicing or banking format: a property list or JSON text. Nothing
    // (with a warning naming the format) when it is there but does not read, nothing silently
    // when it is absent.
    static std::optional<QVariant> propertyList(const QMimeData *pboard, const QString &type);
    // The newest own type's content when it is a dictionary; the source list reads drops so.
    static std::optional<VqOwnPasteboardPayload> ownPayload(const QMimeData *pboard);

    // --- writing
    // The writer of one document; `allItems` (when not empty) is the set whose JSON it carries.
    // Nothing with "writer: No current library" when neither `library` nor a current library
    // is known.
    std::optional<VqPasteboardFilePromiseProvider>
    writer(const std::shared_ptr<DocumentSchema> &item,
           const std::vector<std::shared_ptr<DocumentSchema>> &allItems,
           const std::shared_ptr<QKFolvaraLibrary> &library);
    // The writers of a copied set: the first carries the set, the others only their files.
    std::vector<VqPasteboardFilePromiseProvider>
    writers(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
            const std::shared_ptr<QKFolvaraLibrary> &library);
    // The copy command: the set's writers as one data object on the clipboard (which the
    // caller has cleared), the temporary copies queued.
    void writeDocuments(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                        QClipboard *clipboard, const std::shared_ptr<QKFolvaraLibrary> &library);

    // The promise's file name: the item's, "Untitled" without item.
    static QString fileNameForPromise(const VqPasteboardFilePromiseProvider &provider);
    // Writes the promised PDF to `destination`, replacing a file there: from the library's
    // stored file, else from the temporary copy. The error in the domain "PasteboardHelper":
    // -1 "No pasteboard item data", -2 "No data source available", else the write's own.
    std::optional<VqPromiseError> writePromise(const VqPasteboardFilePromiseProvider &provider,
                                               const QUrl &destination);
    // The stored file of the asset URL in `library`, checked against the URL's checksum;
    // nothing (with a warning) when it is missing, unreadable or does not match. Any thread.
    static std::optional<QByteArray> readAssetData(const QString &assetUrl,
                                                   QKFolvaraLibrary &library);
    // Queues the temporary copies of the documents' files on the library's import queue.
    void scheduleTemporaryAssetCopies(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                                      const std::shared_ptr<QKFolvaraLibrary> &library);

private:
    PasteboardHelper() = default;
};
