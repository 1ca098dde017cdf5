/*
 * Turns the contents of a pasteboard into imports for one library. read() walks the pasteboard's
 * items and tries the known types on each in a fixed order, so the first match decides how that
 * item is used. Raw data and JSON go to the import module at once, while URLs are collected and
 * handed over together after the loop. Promised files take a slower path: an observer left with
 * the library watches a new folder, and its callback imports what arrives after read() has
 * returned. The remaining functions parse, convert or filter values and keep nothing between
 * calls.
 */
#include "Database/Pasteboard/pasteboard-helper.h"
#include "Import/ObservedFolders/directory-observer.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Libs/Extensions/uid.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/notification-center.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUuid>
#include <charconv>
#include <cmath>

namespace {

const QString uriList = QStringLiteral("text/uri-list");
const QString pdfType = QStringLiteral("application/pdf");
const QString adobePdfType = QStringLiteral("com.adobe.pdf");
const QString pngType = QStringLiteral("image/png");
const QString jpegType = QStringLiteral("image/jpeg");
const QString tiffType = QStringLiteral("image/tiff");
const QString sidecarType = QStringLiteral("com.apple.sidecar.pasteboard-info");

QString joined(const QStringList &list)
{
    return QLatin1Char('(') + list.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The host check rejects text that merely starts with a web scheme, such as "http:" followed by a
// bare word, which would give the importer nothing to fetch from.
bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Goes by the stored type and not by convertibility: a string holding "12.50" would pass
// QVariant's own conversion to double, but is no number here. Decimal is a custom type whose id is
// assigned at run time, so it cannot be a case label and is compared in the default branch.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return value.metaType() == QMetaType::fromType<platform::Decimal>();
    }
}

double numberValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<platform::Decimal>())
        return value.value<platform::Decimal>().toDouble();
    return value.toDouble();
}

// A missing key becomes an explicit null, so the resulting JSON map keeps its full set of keys and
// does not hold an invalid QVariant.
QVariant orNull(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.isValid() ? value : QVariant::fromValue(nullptr);
}

// Strings and numbers give their plain text, so an id of 4711 and an id of "4711" both end up as
// "4711". Anything else falls back to the general description.
QString textualForm(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.metaType() == QMetaType::fromType<platform::Decimal>())
        return value.value<platform::Decimal>().toString();
    if (isNumber(value))
        return value.toString();
    return vqValueDescription(value);
}

// One pasteboard item: the first holds every format of the data, the others one URL each.
struct Item
{
    QStringList types;
    // Empty when the data holds no URL. For the first item it is filled in by read() after the own
    // type has been ruled out.
    std::optional<QUrl> url;
    bool isFirst = false;
};

// The notification is queued on the application object, so its observers run from the event loop
// and not in the middle of read(), whose caller may still be handling a drop or a paste.
void postSelectRecent()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            platform::NotificationCenter::defaultCenter().post(
                NotificationName::vqShouldSelectTreeNode, nullptr,
                {{QStringLiteral("object"), QStringLiteral("filter/recent")}});
        },
        Qt::QueuedConnection);
}

} // namespace

PasteboardHelper &PasteboardHelper::shared()
{
    static PasteboardHelper helper;
    return helper;
}

const QStringList &PasteboardHelper::supportedPasteboardTypes()
{
    static const QStringList types {
        PasteboardType::vqFolvara3,
        PasteboardType::vqGrandTotal,
        PasteboardType::vqMoneyMoney,
        pdfType,
        pngType,
        tiffType,
        uriList,
        jpegType,
        QStringLiteral("NSFilenamesPboardType"),
        QStringLiteral("Apple URL pasteboard type"),
        QStringLiteral("Apple files promise pasteboard type"),
        QStringLiteral("NSPromiseContentsPboardType"),
        adobePdfType,
        QStringLiteral("com.apple.mail.email"),
        QStringLiteral("com.apple.mail.emlx"),
        QStringLiteral("public.url"),
        QStringLiteral("com.apple.pasteboard.promised-file-url"),
        QStringLiteral("com.apple.pasteboard.promised-file-content-type"),
    };
    return types;
}

bool PasteboardHelper::containsSupportedType(const QMimeData *pboard)
{
    if (!pboard)
        return false;
    const QStringList &supported = supportedPasteboardTypes();
    for (const QString &format : pboard->formats()) {
        if (supported.contains(format))
            return true;
    }
    return false;
}

const QStringList &PasteboardHelper::filePromiseTypes()
{
    static const QStringList types {
        QStringLiteral("com.apple.pasteboard.promised-file-url"),
        QStringLiteral("Apple files promise pasteboard type"),
        QStringLiteral("NSPromiseContentsPboardType"),
        QStringLiteral("com.apple.pasteboard.promised-file-content-type"),
    };
    return types;
}

// Takes a list of types and not the pasteboard, so read() can ask about a single item. Further
// items carry just "text/uri-list" and therefore do not match.
bool PasteboardHelper::containsFilePromiseType(const QStringList &types)
{
    for (const QString &type : types) {
        if (filePromiseTypes().contains(type))
            return true;
    }
    return false;
}

std::optional<QVariant> PasteboardHelper::propertyList(const QMimeData *pboard, const QString &type)
{
    if (!pboard || !pboard->hasFormat(type))
        return std::nullopt;
    const QByteArray bytes = pboard->data(type);
    // Present but empty data counts as absent and gives no warning, so the caller moves on to the
    // next type.
    if (bytes.isEmpty())
        return std::nullopt;
    try {
        // The format is recognised by its first bytes. Trimming lets an XML list that begins with
        // blank lines still match, while the parser receives the untouched bytes. Whatever matches
        // none of the prefixes is parsed as JSON, and a failure of either parser ends in the catch
        // below.
        const QByteArray head = bytes.left(64).trimmed();
        if (head.startsWith("bplist") || head.startsWith("<?xml") || head.startsWith("<plist")
            || head.startsWith("<!DOCTYPE"))
            return platform::propertyListFromData(bytes);
        return vqJSONParse(bytes, VqJSONSyntax::lenient);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#paste Unreadable content of ") + type
                        + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

std::optional<VqOwnPasteboardPayload> PasteboardHelper::ownPayload(const QMimeData *pboard)
{
    const std::optional<QVariant> value = propertyList(pboard, PasteboardType::vqFolvara3);
    // A value that parses but is no dictionary, such as a bare array, is treated as no own
    // payload, so read() goes on to the other types.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value->toMap();
    VqOwnPasteboardPayload payload;
    if (map.value(QStringLiteral("id")).typeId() == QMetaType::QString)
        payload.id = map.value(QStringLiteral("id")).toString();
    const QVariant items = map.value(QStringLiteral("items"));
    if (items.typeId() == QMetaType::QVariantList) {
        // The list is set before the elements are filtered, so "items" holding no dictionaries
        // gives an empty list, whereas a missing "items" leaves the field unset. The caller can
        // tell the two apart.
        payload.items = QVariantList();
        for (const QVariant &element : items.toList()) {
            if (element.typeId() == QMetaType::QVariantMap)
                payload.items->append(element);
        }
    }
    return payload;
}

bool PasteboardHelper::read(const QMimeData *pboard,
                            const std::shared_ptr<QKFolvaraLibrary> &library,
                            const std::optional<QString> &existingObjectUID)
{
    const QStringList formats = pboard ? pboard->formats() : QStringList();
    vqLog().info(QStringLiteral("#paste Pasteboard: name=")
                 + (pboard ? pboard->objectName() : QString()) + QStringLiteral(" types=")
                 + joined(formats));
    const std::shared_ptr<QKImport> module = library ? library->importModule() : nullptr;
    if (!module) {
        vqLog().warning(QStringLiteral("#paste No import module available"));
        return false;
    }
    if (formats.isEmpty()) {
        vqLog().warning(QStringLiteral("#paste No pasteboard items found"));
        return false;
    }

    const auto session = std::make_shared<QKImportSession>();
    session->setIsManualMode(true);
    QList<QUrl> urls;
    bool result = false;
    bool selectRecent = false;
    // Every return past this point goes through here. It captures selectRecent by reference, so
    // what counts is the flag's value at the moment of returning: the own-type return comes before
    // the flag is set and leaves the selection alone.
    const auto finish = [&](bool answer) {
        if (selectRecent)
            postSelectRecent();
        return answer;
    };

    // The URLs are asked for only past the own type: our own writer writes its promised files
    // when they are asked for.
    QList<Item> items {{formats, std::nullopt, true}};
    // The list grows while it is walked: the first round appends one item per further URL, and the
    // size is read again each time. With three URLs, round 0 handles the formats together with the
    // first URL, and rounds 1 and 2 handle the other two.
    for (qsizetype index = 0; index < items.size(); ++index) {
        vqLog().info(QStringLiteral("#paste Pasteboard item: ") + joined(items[index].types));
        if (index == 0) {
            if (const std::optional<VqOwnPasteboardPayload> own = ownPayload(pboard)) {
                vqLog().info(QStringLiteral("#paste from Folvara"));
                // Documents whose id equals this library's uid come from the library itself, so
                // pasting them back adds nothing. The paste still counts as handled, also when the
                // id or the items are missing, and no other format is tried.
                if (own->id && own->items && *own->id != library->uid()) {
                    for (const QVariant &document : *own->items)
                        module->addImportWithJson(document, session);
                }
                return finish(true);
            }
            const QList<QUrl> itemUrls = pboard->hasUrls() ? pboard->urls() : QList<QUrl>();
            if (!itemUrls.isEmpty())
                items[0].url = itemUrls.first();
            for (qsizetype more = 1; more < itemUrls.size(); ++more)
                items.append({{uriList}, itemUrls.at(more), false});
        }
        // When an existing document is being updated, the selection stays where it is.
        if (!existingObjectUID)
            selectRecent = true;
        // Copied after the first round has set the URL and appended the further items. A reference
        // taken before those appends could dangle once the list reallocates.
        const Item item = items[index];

        // The record and data formats belong to the pasteboard as a whole. Without this condition
        // each further URL item would import the same data again.
        if (item.isFirst) {
            if (const auto records = propertyList(pboard, PasteboardType::vqGrandTotal)) {
                vqLog().info(QStringLiteral("#paste from GrandTotal"));
                module->importFromGrandTotal(*records, true);
                return finish(true);
            }
            if (const auto banking = propertyList(pboard, PasteboardType::vqMoneyMoney)) {
                vqLog().info(QStringLiteral("#paste from MoneyMoney"));
                const QVariant transactions = banking->typeId() == QMetaType::QVariantMap
                    ? banking->toMap().value(QStringLiteral("transactions"))
                    : QVariant();
                // The list is taken whole or not at all: one entry that is no dictionary rejects
                // all transactions with a warning. An empty list is well formed and imports
                // nothing. Either way the paste ends here as handled.
                bool wellFormed = transactions.typeId() == QMetaType::QVariantList;
                if (wellFormed) {
                    for (const QVariant &transaction : transactions.toList())
                        wellFormed = wellFormed && transaction.typeId() == QMetaType::QVariantMap;
                }
                if (wellFormed)
                    importMoneyMoneyTransactions(transactions.toList(), *module, session);
                else
                    vqLog().warning(
                        QStringLiteral("#paste Unexpected MoneyMoney pasteboard format: ")
                        + vqValueDescription(*banking));
                return finish(true);
            }
            struct DataType
            {
                const QString &format;
                const char *log;
                QString uti;
            };
            // Order is preference, and the first format with non-empty data wins. A pasteboard
            // offering both a PDF and a PNG rendering gives one PDF import, not two documents.
            // Both PDF names map to the same type for the importer, and their log text is null
            // because the PDF branch writes its own.
            const DataType dataTypes[] = {
                {pdfType, nullptr, adobePdfType},
                {adobePdfType, nullptr, adobePdfType},
                {pngType, "#paste from PNG", QStringLiteral("public.png")},
                {jpegType, "#paste from JPG", QStringLiteral("public.jpeg")},
                {tiffType, "#paste from TIFF", QStringLiteral("public.tiff")},
            };
            bool took = false;
            for (const DataType &type : dataTypes) {
                if (!pboard->hasFormat(type.format))
                    continue;
                const QByteArray data = pboard->data(type.format);
                if (data.isEmpty())
                    continue;
                if (type.uti == adobePdfType) {
                    // Set before the session is handed to addImport(), so the import starts with
                    // the right mode. The marker is looked up among the formats of the pasteboard,
                    // not in the PDF data.
                    session->setIsSidecarMode(item.types.contains(sidecarType));
                    vqLog().info(QStringLiteral("#paste from PDF with isSidecarMode=")
                                 + (session->isSidecarMode() ? QStringLiteral("true")
                                                             : QStringLiteral("false")));
                } else {
                    vqLog().info(QString::fromLatin1(type.log));
                }
                module->addImport(std::optional<QByteArray>(data), type.uti, session);
                took = true;
                break;
            }
            // Having taken the data, the first item's URL is skipped, since it may well point to
            // the same content. Further URL items are still visited.
            if (took) {
                result = true;
                continue;
            }
        }

        if (item.url && item.url->isLocalFile()) {
            vqLog().info(QStringLiteral("#paste from fileUrl=") + item.url->toString()
                         + QStringLiteral(" -> ") + item.url->toString(QUrl::FullyEncoded));
            urls.append(*item.url);
            result = true;
            continue;
        }
        // Text exists for the first item alone, so the following branch cannot match later ones.
        // Their web addresses are picked up by the generic branch below.
        const QString text = item.isFirst && pboard->hasText() ? pboard->text() : QString();
        if (item.url && isWebUrl(*item.url)
            && (text.startsWith(QLatin1String("https://"))
                || text.startsWith(QLatin1String("http://")))) {
            vqLog().info(QStringLiteral("#paste from Safari URL=") + item.url->toString()
                         + QStringLiteral(" -> ") + item.url->toString(QUrl::FullyEncoded));
            urls.append(*item.url);
            result = true;
            continue;
        }
        // Stands between the two web branches on purpose of order: a link whose text is itself a
        // web address wins over a promise, but a promise wins over a bare web URL. Returning here
        // loses no collected URL, because promise types occur just in the first item, before
        // anything has been collected.
        if (containsFilePromiseType(item.types)) {
            vqLog().info(QStringLiteral("#paste from file promise (Apple Mail?)"));
            // The closure lives in the observer that the library keeps, possibly long after this
            // call. It holds the import module weakly and drops the files if the module is gone,
            // but shares ownership of the session so that late files still join this read.
            const std::weak_ptr<QKImport> weakModule = module;
            setupFilePromiseHandling(
                pboard, library,
                [weakModule, session, existingObjectUID](const QStringList &paths) {
                    const std::shared_ptr<QKImport> importer = weakModule.lock();
                    if (!importer)
                        return;
                    vqLog().info(QStringLiteral("#paste Pasteboard file names: ") + joined(paths));
                    for (const QString &path : paths)
                        importer->addImport(std::optional(QUrl::fromLocalFile(path)), session,
                                            existingObjectUID);
                });
            return finish(true);
        }
        if (item.url && isWebUrl(*item.url)) {
            vqLog().info(QStringLiteral("#paste from generic URL=") + item.url->toString()
                         + QStringLiteral(" -> ") + item.url->toString(QUrl::FullyEncoded));
            urls.append(*item.url);
            result = true;
            continue;
        }
        vqLog().warning(QStringLiteral("#paste Unsupported pasteboard type(s): ")
                        + joined(item.types));
    }

    if (!urls.isEmpty()) {
        if (!existingObjectUID)
            module->addImport(urls, session);
        else
            module->addImport(std::optional(urls.first()), session, existingObjectUID);
    }
    return finish(result);
}

// Converting to float first is what keeps the text short: 0.1 gives "0.1", where the same float
// printed as a double would show many more digits. 100 first becomes "100" and then gets ".0",
// while 12.5 stays "12.5". Text with an exponent, such as "1e+10", and non-finite values get no
// suffix.
QString PasteboardHelper::float32Text(double value)
{
    const float single = static_cast<float>(value);
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, single);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer)
                                        : QString::number(double(single));
    if (std::isfinite(single) && !text.contains(QLatin1Char('.'))
        && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QVariantMap>
PasteboardHelper::moneyMoneyTransactionJSON(const QVariantMap &transaction)
{
    const QVariant amount = transaction.value(QStringLiteral("amount"));
    if (!isNumber(amount))
        return std::nullopt;
    const double value = numberValue(amount);
    const QVariant id = transaction.value(QStringLiteral("id"));
    // The sign of the amount moves into "isCredit" and "gross" holds the absolute value: -12.5
    // gives gross "12.5" and isCredit false, and zero also counts as no credit. A transaction with
    // an id gets the same document id at each paste, for example "MoneyMoney-4711"; one without
    // takes a value from vqUUID().
    QVariantMap json {
        {QStringLiteral("id"),
         QStringLiteral("MoneyMoney-")
             + (id.isValid() && !id.isNull() ? textualForm(id) : vqUUID())},
        {QStringLiteral("date"), orNull(transaction, QStringLiteral("bookingDate"))},
        {QStringLiteral("datePayment"), orNull(transaction, QStringLiteral("valueDate"))},
        {QStringLiteral("title"), orNull(transaction, QStringLiteral("purpose"))},
        {QStringLiteral("notes"), orNull(transaction, QStringLiteral("comment"))},
        {QStringLiteral("amountsOriginal"),
         QVariantMap {
             {QStringLiteral("gross"), float32Text(std::fabs(value))},
             {QStringLiteral("currency"), orNull(transaction, QStringLiteral("currency"))}}},
        {QStringLiteral("iban"), orNull(transaction, QStringLiteral("accountNumber"))},
        {QStringLiteral("isCredit"), value > 0},
        {QStringLiteral("tags"), QVariantList {QStringLiteral("MoneyMoney")}},
    };
    // Unlike the fields above, contact and category are left out altogether when they are not
    // strings, instead of being written as null.
    const QVariant name = transaction.value(QStringLiteral("name"));
    if (name.typeId() == QMetaType::QString)
        json.insert(QStringLiteral("contact"), name.toString());
    const QVariant category = transaction.value(QStringLiteral("category"));
    if (category.typeId() == QMetaType::QString) {
        // The category is a path separated by backslashes, of which the last non-empty part is
        // kept: "Costs\Travel\" gives "Travel". A text of separators alone gives no category.
        const QStringList parts = category.toString().split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            json.insert(QStringLiteral("category"), parts.last());
    }
    return json;
}

void PasteboardHelper::importMoneyMoneyTransactions(const QVariantList &transactions,
                                                    QKImport &module,
                                                    const std::shared_ptr<QKImportSession> &session)
{
    // A transaction without a usable amount is skipped and the rest are still imported.
    for (const QVariant &transaction : transactions) {
        if (const auto json = moneyMoneyTransactionJSON(transaction.toMap()))
            module.addImportWithJson(*json, session);
    }
}

std::optional<QString> PasteboardHelper::createFilePromiseFolder()
{
    // A new UUID in the name gives each promise its own folder, so files from an earlier drop are
    // not seen as belonging to this one.
    const QString path
        = QDir(QDir::tempPath())
              .filePath(QStringLiteral("FolvaraFilePromise_")
                        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    try {
        vqEnsureFolder(QUrl::fromLocalFile(path));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return path;
}

bool PasteboardHelper::isVisiblePath(const QString &path)
{
    // Climbs from the file to its parents: "/tmp/.cache/a.pdf" passes at "a.pdf" and fails at
    // ".cache".
    QString current = path;
    for (int depth = 0; depth < 10; ++depth) {
        const QString name = QFileInfo(current).fileName();
        if (!name.isEmpty() && name.startsWith(QLatin1Char('.')))
            return false;
        const QString parent = QFileInfo(current).path();
        // Stops at the root and at very short parents. This also matters for a relative path such
        // as "a.pdf", whose parent is ".": without the length test that dot would be taken for a
        // hidden folder.
        if (parent == current || parent.size() < 3)
            break;
        current = parent;
    }
    return true;
}

QStringList PasteboardHelper::filterPromisedFiles(const QStringList &paths)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (path.isEmpty() || !isVisiblePath(path))
            continue;
        const QFileInfo info(path);
        if (info.exists() && !info.isDir() && info.isReadable())
            kept.append(path);
    }
    return kept;
}

bool PasteboardHelper::setupFilePromiseHandling(const QMimeData *pboard,
                                                const std::shared_ptr<QKFolvaraLibrary> &library,
                                                PromisedFilesCompletion completion)
{
    if (!library)
        return false;
    // A library has one import-folder observer at a time. The old one is told to watch nothing and
    // refreshed before it is released, and this happens before the new folder is made, so a
    // failure there leaves the library without an observer.
    if (const std::shared_ptr<DirectoryObserver> old = library->importFolderObserver()) {
        old->observe({});
        old->refresh();
        library->setImportFolderObserver(nullptr);
    }
    const std::optional<QString> folder = createFilePromiseFolder();
    if (!folder) {
        vqLog().warning(QStringLiteral("Failed to create temporary directory for file promises"));
        return false;
    }
    vqLog().info(QStringLiteral("Pasteboard: Start listening to changes at ") + *folder);
    auto observer = std::make_shared<DirectoryObserver>([completion = std::move(completion)](
                                                            const QStringList &paths) {
        vqLog().info(QStringLiteral("Pasteboard: Originally found files ") + joined(paths));
        const QStringList kept = filterPromisedFiles(paths);
        if (kept.isEmpty())
            return;
        // The completion is queued to the application object's thread, whichever thread the
        // observer reports from. The closure takes copies of the completion and the paths, so it
        // does not depend on the observer still existing when it runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion, kept] {
                vqLog().info(QStringLiteral("Pasteboard: Finally handle files ") + joined(kept));
                completion(kept);
            },
            Qt::QueuedConnection);
    });
    // The library's reference keeps the observer alive after this function returns. Watching
    // starts before the promise is triggered, so that files appearing in response are noticed.
    library->setImportFolderObserver(observer);
    observer->observe({*folder});
    triggerFilePromise(pboard, *folder);
    return true;
}

void PasteboardHelper::triggerFilePromise(const QMimeData *pboard, const QString &destinationPath)
{
    // No sending application here writes promised files on request: reading the promise type
    // is all there is, and the folder stays watched for whatever arrives.
    Q_UNUSED(destinationPath);
    const std::optional<QString> result = triggerPromiseForPasteboardType(pboard);
    vqLog().info(QStringLiteral("Pasteboard: Triggered file promise with result: ")
                 + result.value_or(QStringLiteral("nil")));
}

std::optional<QString> PasteboardHelper::triggerPromiseForPasteboardType(const QMimeData *pboard)
{
    if (!pboard)
        return std::nullopt;
    // The first promise type present settles the answer, even if its data is null; later types are
    // not tried. Null data gives nothing, while data that is empty but not null gives an empty
    // string.
    for (const QString &type : filePromiseTypes()) {
        if (!pboard->hasFormat(type))
            continue;
        const QByteArray bytes = pboard->data(type);
        const std::optional<QString> text
            = bytes.isNull() ? std::nullopt : std::optional(QString::fromUtf8(bytes));
        vqLog().info(QStringLiteral("Pasteboard: Used type '") + type
                     + QStringLiteral("' with result: ") + text.value_or(QStringLiteral("nil")));
        return text;
    }
    return std::nullopt;
}
