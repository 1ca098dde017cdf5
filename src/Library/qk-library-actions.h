#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class DocumentSchema;
class QKFolvaraLibrary;

namespace platform {
class ManagedObjectContext;
}

// What the library's window commands do to the whole library, without any window: the
// document count, emptying the trash, search terms, a new entry, scanned images, the
// currency lists and the help pages. The window's command target (Library/Views) asks the
// questions first (panels, confirmations) and then calls these. Main thread.
class QKLibraryActions
{
public:
    // The main context while the library is ready; none before and after.
    static std::shared_ptr<platform::ManagedObjectContext> safeMOC(const QKFolvaraLibrary &library);

    // Counts the live documents and sets the library's count (0 without context).
    static void handleDocumentsCount(QKFolvaraLibrary &library);
    // Flags every document in the trash as deleted and saves once; the records stay, so that
    // the deletion is synchronised. Answers how many were flagged.
    static int deleteTrashPermanently(QKFolvaraLibrary &library);
    // The term becomes the search string, or is appended to it after one space.
    static void addSearchTerm(QKFolvaraLibrary &library, const QString &term);
    // An empty document dated now, saved and then selected in the list; its uid, or none when
    // the library is not ready. `prepare` gives it more before the save (what the list's node
    // stands for).
    static std::optional<QString>
    newEntry(QKFolvaraLibrary &library,
             const std::function<void(DocumentSchema &document)> &prepare = {});
    // A scanned page: one PNG document in a new import session of its own.
    static void handleData(QKFolvaraLibrary &library, const QByteArray &data);

    // The library's currency; "USD" without context.
    static QString currency(const QKFolvaraLibrary &library);
    // The confirmed live documents' other currencies, sorted, each as {"name": code}; kept in
    // one cache for the whole process until vqInvalidateUsedCurrenciesCache().
    static QVariantList usedCurrencies(const QKFolvaraLibrary &library);
    // The library's currency, the used ones, a "---" separator, then every code of the list.
    static QVariantList supportedCurrencies(const QKFolvaraLibrary &library);
    static const QStringList &fixedCurrencyCodes();

    // "<QKFolvaraLibrary docs=… contacts=… categories=… tags=…>", counting every record.
    static QString description(const QKFolvaraLibrary &library);

    // The product's help page on searching ("search") or importing ("import").
    static QUrl helpPageUrl(const QString &fragment);
};

// Empties the process-wide cache of used currencies: on "vq_didChangeCurrencyUsed" and when a
// library opens or closes, so one library never shows another's currencies.
void vqInvalidateUsedCurrenciesCache();
