/*
 * Carries out actions on an open library that is passed in to each call: counting and deleting
 * documents, extending the search, creating or importing entries, listing currencies and building
 * the help address. Database work goes through the library's main context, with record changes
 * made inside performAndWait() and saved afterwards, and most methods fall back to an empty or
 * default answer when there is no context. The one state kept here is a process-wide list of used
 * currencies, which is filled on demand and stays until vqInvalidateUsedCurrenciesCache() drops
 * it.
 */
#include "Library/qk-library-actions.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <QUrlQuery>
#include <algorithm>

namespace {

const QString nameKey = QStringLiteral("name");
// usedCurrencies() spells out the same condition inside its longer predicate, so a change to what
// counts as a live document has to be made in both places.
const auto livePredicate = u"(deleted_ <> TRUE AND archived <> TRUE)";

// One cache for the process; the lock is held only to copy the list in or out.
QMutex usedCurrenciesLock;
// An empty optional means "not fetched yet", while an empty list is a valid answer for a library
// without other currencies. The list is keyed neither by library nor by default currency.
std::optional<QVariantList> usedCurrenciesCache;

QVariantMap named(const QString &code)
{
    return {{nameKey, code}};
}

} // namespace

// Needed after a change that affects the list, such as a newly confirmed document in another
// currency or a different default currency, since usedCurrencies() answers from the cache without
// looking at the database. The next call then fetches again.
void vqInvalidateUsedCurrenciesCache()
{
    QMutexLocker locker(&usedCurrenciesLock);
    usedCurrenciesCache.reset();
}

// Null unless the library is ready, so callers must test the result. Methods that call
// mainContext() directly also work in other states, as long as a context exists.
std::shared_ptr<platform::ManagedObjectContext>
QKLibraryActions::safeMOC(const QKFolvaraLibrary &library)
{
    return library.libraryState() == LibraryState::ready ? library.mainContext() : nullptr;
}

void QKLibraryActions::handleDocumentsCount(QKFolvaraLibrary &library)
{
    const std::shared_ptr<platform::ManagedObjectContext> moc = library.mainContext();
    qint64 count = 0;
    if (moc) {
        // Processes the context's outstanding changes before counting, so that the count is taken
        // after them.
        moc->performAndWait([&] { moc->processPendingChanges(); });
        count = vqCount(*moc, DocumentSchema::entityName.toString(),
                        platform::Predicate::fromFormat(livePredicate, {}));
    }
    // Also reached without a context, which sets the count to 0 rather than leaving the previous
    // number standing.
    library.setCount(count);
}

// The trash is the set of documents that are archived but not yet marked deleted. They are not
// removed from the store here: each gets the deleted flag, which takes it out of both the trash
// and the live predicate. Answers the number of records fetched, 0 without a context.
int QKLibraryActions::deleteTrashPermanently(QKFolvaraLibrary &library)
{
    const std::shared_ptr<platform::ManagedObjectContext> moc = library.mainContext();
    if (!moc)
        return 0;
    const auto trashed
        = vqFetch(*moc, DocumentSchema::entityName.toString(),
                  platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived == TRUE)", {}));
    moc->performAndWait([&] {
        for (const platform::ManagedObjectPtr &record : trashed) {
            if (const auto document = std::dynamic_pointer_cast<DocumentSchema>(record))
                document->setVqIsDeleted(true);
        }
    });
    library.saveDocument();
    return int(trashed.size());
}

// Appends to the current search instead of replacing it: "invoice" plus "2024" gives "invoice
// 2024". An empty search takes the term alone, so no leading space arises. A term already present
// is added again.
void QKLibraryActions::addSearchTerm(QKFolvaraLibrary &library, const QString &term)
{
    const QString current = library.searchString();
    library.setSearchString(current.isEmpty() ? term : current + QLatin1Char(' ') + term);
}

// Answers the uid of the new document, or nothing when the library is not ready or no document
// could be made.
std::optional<QString>
QKLibraryActions::newEntry(QKFolvaraLibrary &library,
                           const std::function<void(DocumentSchema &document)> &prepare)
{
    const std::shared_ptr<platform::ManagedObjectContext> moc = safeMOC(library);
    if (!moc)
        return std::nullopt;
    std::optional<QString> uid;
    moc->performAndWait([&] {
        const std::shared_ptr<DocumentSchema> document = DocumentSchema::vqNewDocument(*moc);
        if (!document)
            return;
        const QDateTime now = QDateTime::currentDateTime();
        document->setDate(now);
        document->setImportGroupDate(now);
        document->setBusy(false);
        // Runs inside performAndWait() and after the defaults above, so the callback can override
        // the dates and the busy flag. It should not keep the reference beyond the call.
        if (prepare)
            prepare(*document);
        // The uid is copied out as a string so that the code after the block need not touch the
        // record.
        uid = document->uid();
    });
    if (!uid)
        return std::nullopt;
    vqSaveAndHandleError(*moc);
    // Posted after the save and scoped by the main context, so that a receiver can tell which
    // library the document belongs to.
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectDocumentByUID, nullptr,
        NotificationName::scopedToLibrary(library.mainContext().get(),
                                          {{NotificationName::objectKey, *uid}}));
    return uid;
}

// The import is queued to a later turn of the application's event loop. Only a weak reference
// travels with it, so a library that has gone by then, or has no import module, drops the data
// silently. The type is fixed, so callers must pass PNG data.
void QKLibraryActions::handleData(QKFolvaraLibrary &library, const QByteArray &data)
{
    const std::weak_ptr<QKFolvaraLibrary> weak = library.sharedLibrary();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, data] {
            const std::shared_ptr<QKFolvaraLibrary> lib = weak.lock();
            const std::shared_ptr<QKImport> module = lib ? lib->importModule() : nullptr;
            if (module)
                module->addImport(std::optional(data), QStringLiteral("public.png"),
                                  std::make_shared<QKImportSession>());
        },
        Qt::QueuedConnection);
}

QString QKLibraryActions::currency(const QKFolvaraLibrary &library)
{
    return library.mainContext() && library.workspace() ? library.currency()
                                                        : QStringLiteral("USD");
}

// The lock is released before the fetch, so no thread waits for it during database work; two
// simultaneous first calls may therefore both fetch.
QVariantList QKLibraryActions::usedCurrencies(const QKFolvaraLibrary &library)
{
    {
        QMutexLocker locker(&usedCurrenciesLock);
        if (usedCurrenciesCache)
            return *usedCurrenciesCache;
    }
    const std::shared_ptr<platform::ManagedObjectContext> moc = library.mainContext();
    // Returns without filling the cache, so a later call with a context still fetches.
    if (!moc)
        return {};
    platform::FetchRequest request(DocumentSchema::entityName.toString());
    // The default currency is left out because supportedCurrencies() puts it first itself.
    request.setPredicate(platform::Predicate::fromFormat(
        u"(deleted_ <> TRUE AND archived <> TRUE) AND currencyCode <> %@ AND confirmed == TRUE",
        {currency(library)}));
    request.setResultType(platform::FetchRequest::ResultType::dictionary);
    request.setPropertiesToFetch({QStringLiteral("currencyCode")});
    request.setReturnsDistinctResults(true);
    QList<QVariantMap> rows;
    moc->performAndWait([&] {
        try {
            rows = moc->execute(request).dictionaries;
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("Could not fetch the used currencies: ")
                            + QString::fromUtf8(error.what()));
        }
    });
    QStringList codes;
    for (const QVariantMap &row : std::as_const(rows)) {
        const QVariant code = row.value(QStringLiteral("currencyCode"));
        // Skips rows whose currency code is null or otherwise not a string.
        if (code.typeId() == QMetaType::QString)
            codes.append(code.toString());
    }
    std::sort(codes.begin(), codes.end());
    QVariantList list;
    for (const QString &code : std::as_const(codes))
        list.append(named(code));
    QMutexLocker locker(&usedCurrenciesLock);
    usedCurrenciesCache = list;
    return list;
}

// Order matters: default, used ones, separator, fixed list. With EUR as default and CHF used, the
// names run EUR, CHF, ---, ADP, AED and so on. EUR and CHF appear again below the separator, and
// the separator is an entry like the others, so callers must not take it for a currency.
QVariantList QKLibraryActions::supportedCurrencies(const QKFolvaraLibrary &library)
{
    QVariantList list {named(currency(library))};
    list.append(usedCurrencies(library));
    list.append(named(QStringLiteral("---")));
    for (const QString &code : fixedCurrencyCodes())
        list.append(named(code));
    return list;
}

const QStringList &QKLibraryActions::fixedCurrencyCodes()
{
    // Split once, on the first call. Each literal ends in a space to keep codes apart where the
    // pieces join; the empty part after the last one is skipped.
    static const QStringList codes
        = QStringLiteral(
              "ADP AED AFA AFN ALK ALL AMD ANG AOA AOK AON AOR ARA ARL ARM ARP ARS ATS AUD AWG "
              "AZM AZN BAD BAM BAN BBD BDT BEC BEF BEL BGL BGM BGN BGO BHD BIF BMD BND BOB BOL "
              "BOP BOV BRB BRC BRE BRL BRN BRR BRZ BSD BTC BTN BTS BUK BWP BYB BYN BYR BZD CAD "
              "CDF CHF CHW CLE CLF CLP CNH CNX CNY COP COU CRC CSD CSK CUC CUP CVE CYP CZK "
              "DASH DDM DEM DJF DKK DOGE DOP DZD EAC ECS ECV EEK EGP EMC EQE ERN ESA ESB ESP "
              "ETB ETH EUR FCT FIM FJD FKP FRF FTC GBP GEK GEL GHC GHS GIP GMD GNF GNS GQE GRD "
              "GTQ GWE GWP GYD HKD HNL HRD HRK HTG HUF IDR IEP ILP ILR ILS INR IQD IRR ISJ ISK "
              "ITL JMD JOD JPY KES KGS KHR KMF KPW KRH KRO KRW KWD KYD KZT LAK LBP LKR LRD LSL "
              "LSM LTC LTL LTT LUC LUF LUL LVL LVR LYD MAD MAF MCF MDC MDL MGA MGF MKD MKN MLF "
              "MMK MNT MOP MRO MRU MTL MTP MUR MVP MVR MWK MXN MXP MXV MYR MZE MZM MZN NAD NGN "
              "NIC NIO NLG NMC NOK NPR NVC NXT NZD OMR PAB PEI PEN PES PGK PHP PKR PLN PLZ PPC "
              "PTE PYG QAR RHD ROL RON RSD RUB RUR RWF SAR SBD SCR SDD SDG SDP SEK SGD SHP SIT "
              "SKK SLL SOS SRD SRG SSP STD STN STR SUR SVC SYP SZL THB TJR TJS TMM TMT TND TOP "
              "TPE TRL TRY TTD TWD TZS UAH UAK UGS UGX USD USN USS UYI UYP UYU UZS VEB VEF VND "
              "VNN VTC VUV WST XAF XAG XAU XBA XBB XBC XBD XCD XDR XEU XFO XFU XMR XOF XPD XPF "
              "XPM XPT XRE XRP XSU XTS XUA XXX YDD YER YUD YUM YUN YUR ZAL ZAR ZMK ZMW ZRN ZRZ "
              "ZWD ZWL ZWR ")
              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return codes;
}

QString QKLibraryActions::description(const QKFolvaraLibrary &library)
{
    const std::shared_ptr<platform::ManagedObjectContext> moc = library.mainContext();
    if (!moc)
        return QStringLiteral("<QKFolvaraLibrary>");
    // Passes no predicate, so archived documents and those marked deleted are counted too, unlike
    // in handleDocumentsCount().
    const auto all = [&](const char *entity) {
        return QString::number(vqCount(*moc, QString::fromLatin1(entity), std::nullopt));
    };
    return QStringLiteral("<QKFolvaraLibrary docs=") + all("DocumentSchema")
        + QStringLiteral(" contacts=") + all("ContactSchema") + QStringLiteral(" categories=")
        + all("CategorySchema") + QStringLiteral(" tags=") + all("TagSchema") + QLatin1Char('>');
}

QUrl QKLibraryActions::helpPageUrl(const QString &fragment)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The setting must hold a bare host name, since scheme, path and query are set separately.
    url.setHost(platform::UserDefaults::standard()
                    .string(QStringLiteral("HelpPageHost"))
                    .value_or(QStringLiteral("folvara.app")));
    url.setPath(QStringLiteral("/help"));
    url.setQuery(QUrlQuery {{QStringLiteral("ref"), QStringLiteral("folvara-space")}});
    url.setFragment(fragment);
    return url;
}
