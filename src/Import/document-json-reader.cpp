/*
 * Applies a document JSON dictionary to a DocumentSchema. fromJSONObject checks the lock and the
 * duplicate directives first, then sets plain fields, amounts, related records and finally the
 * assets, whose bytes come from inline data, a local file or a download within the given limits.
 * The small readers at the top check the exact type, so a member of the wrong type is treated like
 * a missing one. The order of steps matters where one value overrides or depends on an earlier
 * one.
 */
#include "Import/document-json-reader.h"

#include "Database/Assets/asset-store.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage-document.h"
#include "Import/document-json-form.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/decimal-from-any.h"
#include "Libs/Extensions/http-client.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/QebKit/qeb-types.h"

#include <QDateTime>
#include <QVariantList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace K = DocumentJSONKey;

namespace {

// Status given to a document that an import matched as a duplicate, set by
// applyDuplicateDirectives.
constexpr qint64 duplicateStatusCode = 333;

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}
bool isFlag(const QVariant &value)
{
    // Strict on purpose of the form: a number 1 or a text "true" is no flag, so the caller's
    // default applies.
    return value.typeId() == QMetaType::Bool;
}
bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}
bool isList(const QVariant &value)
{
    // A list made only of texts may arrive as a QStringList, which has a type id of its own.
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

std::optional<QString> textOf(const QVariantMap &object, const QString &key)
{
    const auto it = object.constFind(key);
    return it != object.constEnd() && isText(*it) ? std::optional(it->toString()) : std::nullopt;
}

std::optional<bool> flagOf(const QVariantMap &object, const QString &key)
{
    const auto it = object.constFind(key);
    return it != object.constEnd() && isFlag(*it) ? std::optional(it->toBool()) : std::nullopt;
}

// The list when every element is a text; none otherwise.
std::optional<QStringList> textListOf(const QVariantMap &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || !isList(*it))
        return std::nullopt;
    QStringList texts;
    for (const QVariant &element : it->toList()) {
        // One element of another type voids the whole list, so a malformed directive filters
        // nothing instead of filtering by half.
        if (!isText(element))
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

// A text with no number in it reads as not-a-number; it is treated as no value.
std::optional<platform::Decimal> decimalOf(const QVariant &value)
{
    // QVariantMap::value gives an invalid variant for a missing key, so callers can pass its
    // result straight in.
    if (!value.isValid())
        return std::nullopt;
    std::optional<platform::Decimal> decimal = vqDecimalNumberFromAny(value);
    return decimal && !decimal->isNaN() ? decimal : std::nullopt;
}

std::optional<platform::Decimal> amountOf(const QVariant &value)
{
    const std::optional<platform::Decimal> decimal = decimalOf(value);
    // Amounts are brought to two digits on the way in; rates and percentages go through decimalOf
    // and keep their digits.
    return decimal ? std::optional(platform::twoDigits(*decimal)) : std::nullopt;
}

std::optional<QDateTime> formDate(const QVariant &value)
{
    // Besides texts, a real date value is accepted, as a caller may hand over a dictionary that
    // never was JSON text.
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    if (isText(value))
        return vqDocumentDateFromString(value.toString());
    return std::nullopt;
}

void applyDuplicateDirectives(DocumentSchema &document, QVariantMap &object)
{
    // Both flags count as true when missing, so a plain duplicate is taken out of the archive and
    // marked. An archived document gets the status here even when "onDuplicateFlag" is false.
    if (flagOf(object, K::onDuplicateUnarchive).value_or(true) && document.vqIsArchived()) {
        document.setDeleted_(false);
        document.setArchived(false);
        document.setStatusCode(duplicateStatusCode);
    }
    if (flagOf(object, K::onDuplicateFlag).value_or(true))
        document.setStatusCode(duplicateStatusCode);
    if (const auto include = textListOf(object, K::onDuplicateIncludeKeys)) {
        // The include list was copied out beforehand, so erasing its own key from the map does no
        // harm. erase returns the next entry, which is why the loop header does not advance.
        for (auto it = object.begin(); it != object.end();)
            it = include->contains(it.key()) ? std::next(it) : object.erase(it);
    }
    if (const auto exclude = textListOf(object, K::onDuplicateExcludeKeys)) {
        for (const QString &key : *exclude)
            object.remove(key);
    }
}

void applyTaxDetails(DocumentSchema &document, const QVariantList &entries)
{
    // The old details go first, so the given list replaces them and is not added to them.
    document.removeAllTaxValues();
    int recorded = 0;
    for (const QVariant &entry : entries) {
        QVariant percent;
        QVariant value;
        // An entry is either a map with "percent" and "value" or a pair in that order: {"percent":
        // "19", "value": "3.80"} and ["19", "3.80"] mean the same.
        if (isMap(entry)) {
            percent = entry.toMap().value(K::percent);
            value = entry.toMap().value(K::value);
        } else {
            const QVariantList pair = entry.toList();
            // A pair that is too short gives invalid variants here, which the checks below log and
            // skip.
            percent = pair.value(0);
            value = pair.value(1);
        }
        const std::optional<platform::Decimal> rate = decimalOf(percent);
        if (!rate) {
            vqLog().warning(QStringLiteral("Invalid tax detail percent: ")
                            + vqValueDescription(entry));
            continue;
        }
        const std::optional<platform::Decimal> amount = amountOf(value);
        if (!amount) {
            vqLog().warning(QStringLiteral("Invalid tax detail value: ")
                            + vqValueDescription(entry));
            continue;
        }
        document.vqSetTaxDetailWithPercent(rate->toDouble(), amount);
        ++recorded;
    }
    // No tax detail is no tax, not a tax of 0: a document written without tax reads back so.
    if (recorded > 0)
        document.vqTaxUpdateSum();
    else
        document.setTax(std::nullopt);
}

void applyAmountsOriginal(DocumentSchema &document, const QVariantMap &amounts)
{
    if (const auto currency = textOf(amounts, K::currency))
        document.setCurrencyCode(*currency);
    // Set without a test: a missing or unreadable "gross" clears the document's gross amount.
    document.setGross(amountOf(amounts.value(K::gross)));
    const QVariant details = amounts.value(K::taxDetails);
    if (isList(details)) {
        // The entries must all be maps or all be lists; a mixed list is ignored and the existing
        // details stay. An empty list passes both tests, so applyTaxDetails runs, removes the old
        // details and clears the tax.
        const QVariantList entries = details.toList();
        const bool allMaps = std::all_of(entries.begin(), entries.end(),
                                         [](const QVariant &e) { return isMap(e); });
        const bool allLists = std::all_of(entries.begin(), entries.end(),
                                          [](const QVariant &e) { return isList(e); });
        if (allMaps || allLists)
            applyTaxDetails(document, entries);
    }
    // Must follow the details, because a tax given explicitly replaces the one they produced. If
    // the key is there but holds no number, the tax is cleared.
    if (amounts.contains(K::tax))
        document.setTax(amountOf(amounts.value(K::tax)));
}

void applyAmounts(DocumentSchema &document, const QVariantMap &amounts)
{
    // Also set without a test, so an "amounts" object lacking the rate clears it. The rate is not
    // cut to two digits.
    document.setExchangeRate(decimalOf(amounts.value(K::exchangeRate)));
    // In the default currency the gross from "amountsOriginal" is enough and this one is ignored.
    // Otherwise it is stored as the document's amount; "net" and "tax" of this object are not
    // read.
    if (!document.vqIsDefaultCurrency()) {
        if (const auto gross = amountOf(amounts.value(K::gross)))
            document.setAmount(gross);
    }
}

void applyTags(DocumentSchema &document, const QVariant &tags)
{
    // Without a list the tags stay as they are, whereas an empty list is passed on as no titles.
    if (!isList(tags))
        return;
    QStringList titles;
    for (const QVariant &element : tags.toList()) {
        if (isMap(element)) {
            // A tag object counts only by its title; its "id" is not used, and one without a title
            // is skipped.
            if (const auto title = textOf(element.toMap(), K::title))
                titles.append(*title);
        } else if (isText(element)) {
            titles.append(element.toString());
        }
    }
    document.vqSetTags(titles);
}

// A related record given as an object ("id", "title") or as a title text: a live record of
// that uid is taken as it is, else the title is assigned (and made when missing).
template<class Record>
void applyRelated(DocumentSchema &document, const QVariant &value,
                  void (DocumentSchema::*setUid)(const std::optional<QString> &),
                  void (DocumentSchema::*assignTitle)(const QString &))
{
    std::optional<QString> uid;
    std::optional<QString> title;
    if (isMap(value)) {
        uid = textOf(value.toMap(), K::id);
        title = textOf(value.toMap(), K::title);
    } else if (isText(value)) {
        title = value.toString();
    } else {
        return;
    }
    // An id that this database does not know, such as one from another library, is not stored; the
    // title then decides. When the id is found, the title is ignored.
    if (uid && vqGetRecord<Record>(document.managedObjectContext(), uid)) {
        (document.*setUid)(uid);
        return;
    }
    if (title)
        (document.*assignTitle)(*title);
}

void storeMainAsset(DocumentSchema &document, const QByteArray &data, const QString &name,
                    const std::optional<QString> &type)
{
    document.vqSetAssetData(data, name, type);
    // Existing content is kept. This runs after vqSetAssetData, so content that call may have set
    // is kept too; otherwise the text of the PDF is used, or an empty text for data that is no
    // PDF.
    if (document.content().value_or(QString()).isEmpty()) {
        const auto pdf = platform::PDFDocument::fromData(data);
        document.setContent(pdf ? pdf->string().value_or(QString()) : QString());
    }
}

void storeOriginalAsset(DocumentSchema &document, const QByteArray &data, const QString &name,
                        const std::optional<QString> &type)
{
    const auto library = document.vqLibrary();
    if (!library)
        return;
    // When storing fails, the document keeps the original it had.
    if (const auto stored
        = vqAssetStoreInLibrary(*library, data, name, type, document.vqAssetOriginal()))
        document.setVqAssetOriginal(stored);
}

// The bytes of a regular file, opened once and checked on that descriptor, so that a device,
// a pipe or a file swapped in between is never read. None beyond the cap or on any failure.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maximumBytes)
{
    const QByteArray native = path.toLocal8Bit();
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe; for a
    // regular file it changes nothing. O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat info
    {
    };
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maximumBytes) {
        QByteArray bytes;
        bytes.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            // An interrupted read is repeated; any other error, or the end of the file, ends the
            // loop.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // A file that shrank after fstat ends early and gives no result instead of a buffer with
        // an unread tail. One that grew is read only up to the size first seen.
        if (done == bytes.size())
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::optional<QByteArray> readUrl(const QUrl &url, const DocumentJSONSourceLimits &limits)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"file") {
        // A "file" address is subject to the same switch as "path", so allowLocalFiles turns off
        // both ways to a local file.
        if (!limits.allowLocalFiles)
            return std::nullopt;
        return readRegularFile(url.toLocalFile(), limits.maximumBytes);
    }
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    // A failed download is logged and reported as no bytes, so it cannot abort the import and
    // assetBytes can go on.
    try {
        VqHttpClient client({limits.requestTimeout, limits.resourceTimeout, limits.maximumBytes});
        VqHttpClient::Response response = client.get(url);
        if (response.statusCode < 200 || response.statusCode > 299)
            return std::nullopt;
        return std::move(response.body);
    } catch (const VqHttpError &error) {
        vqLog().warning(QStringLiteral("Asset download failed: ") + error.message());
        return std::nullopt;
    }
}

std::optional<QUrl> urlOf(const QVariantMap &asset, const QString &key)
{
    const std::optional<QString> text = textOf(asset, key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    // A plain path such as "/tmp/a.pdf" has no scheme and is refused here; it belongs in "path".
    return url.isValid() && !url.scheme().isEmpty() ? std::optional(url) : std::nullopt;
}

QByteArray assetBytes(const QVariantMap &asset, const DocumentJSONSourceLimits &limits)
{
    const QVariant data = asset.value(K::data);
    // Raw bytes settle the matter: if they exceed the limit, the asset is dropped and no other
    // source is tried.
    if (data.typeId() == QMetaType::QByteArray && !data.toByteArray().isEmpty())
        return data.toByteArray().size() <= limits.maximumBytes ? data.toByteArray() : QByteArray();
    if (isText(data)) {
        // Text data is base64: "SGk=" decodes to the two bytes "Hi". If it decodes to nothing or
        // to too much, the sources below are tried, unlike with raw bytes.
        const QByteArray decoded = QByteArray::fromBase64(data.toString().toLatin1());
        if (!decoded.isEmpty() && decoded.size() <= limits.maximumBytes)
            return decoded;
    }
    // Listed in order of preference and wrapped in functions, so each runs only when the ones
    // before it gave nothing. A readable local file thus saves the download from "url".
    const std::function<std::optional<QByteArray>()> sources[] = {
        [&]() -> std::optional<QByteArray> {
            const auto url = urlOf(asset, K::fileurl);
            return url ? readUrl(*url, limits) : std::nullopt;
        },
        [&]() -> std::optional<QByteArray> {
            const auto path = textOf(asset, K::path);
            if (!path || path->isEmpty() || !limits.allowLocalFiles)
                return std::nullopt;
            return readRegularFile(*path, limits.maximumBytes);
        },
        [&]() -> std::optional<QByteArray> {
            const auto url = urlOf(asset, K::url);
            return url ? readUrl(*url, limits) : std::nullopt;
        },
    };
    for (const auto &source : sources) {
        // An empty file or response counts as a miss, and the next source gets its turn.
        if (std::optional<QByteArray> bytes = source(); bytes && !bytes->isEmpty())
            return std::move(*bytes);
    }
    return {};
}

} // namespace

void processAssetFromJSON(const QVariantMap &asset, const DocumentJSONAssetSink &setAsset,
                          const DocumentJSONSourceLimits &limits)
{
    const QString name = textOf(asset, K::name).value_or(QStringLiteral("unnamed"));
    std::optional<QString> mimeType = textOf(asset, K::mime);
    // An explicit "mime" wins over one derived from "uti". With neither, the type stays unset and
    // is passed on that way.
    if (!mimeType) {
        if (const auto uti = textOf(asset, K::uti))
            mimeType = platform::Qeb::mimeForUTI(*uti);
    }
    const QByteArray bytes = assetBytes(asset, limits);
    // The sink is not called without bytes, so a document keeps its present asset when no source
    // can be read.
    if (bytes.isEmpty()) {
        vqLog().warning(QStringLiteral("No asset data found for ") + name + QStringLiteral(" in ")
                        + vqValueDescription(asset));
        return;
    }
    setAsset(bytes, name, mimeType);
}

bool fromJSONObject(DocumentSchema &document, const QVariantMap &input, bool isDuplicate,
                    const DocumentJSONSourceLimits &limits)
{
    // Comes before any change, duplicate directives included, so a locked document is left
    // untouched.
    if (document.vqIsLocked()) {
        vqLog().warning(QStringLiteral("Document JSON not applied to locked document ")
                        + document.uid().value_or(QString()));
        return false;
    }
    // Works on a copy, because the directives may remove members and the caller's dictionary is
    // const.
    QVariantMap object = input;
    if (isDuplicate) {
        if (flagOf(object, K::onDuplicateSkip).value_or(false))
            return false;
        // Must run before any member is read, since the include and exclude lists decide which of
        // them still exist.
        applyDuplicateDirectives(document, object);
    }

    // Here and below, a missing text leaves the field as it is, while an empty text is applied.
    if (const auto title = textOf(object, K::title))
        document.setTitle(title);
    if (const auto notes = textOf(object, K::notes))
        document.setNotes(notes);
    if (const auto reference = textOf(object, K::reference))
        document.setName(reference);

    if (const auto date = formDate(object.value(K::date)))
        document.setDayDate(date);
    if (const auto paid = formDate(object.value(K::datePayment)))
        document.setPaymentDate(paid);
    // A duplicate keeps the creation date it already has.
    if (!isDuplicate) {
        if (const auto added = formDate(object.value(K::dateAdded)))
            document.setDateCreated(added);
    }

    if (const auto confirmed = flagOf(object, K::isConfirmed))
        document.setConfirmed(*confirmed);
    if (const auto marked = flagOf(object, K::isMarked))
        document.setStar(*marked);
    if (const auto credit = flagOf(object, K::isCredit)) {
        document.setCredit(*credit);
        // Setting the credit flag discards the old doctype. An explicit "doctype" is applied
        // afterwards and wins, so these two blocks must stay in this order.
        document.setDoctype(std::nullopt);
    }
    if (const auto doctype = textOf(object, K::doctype))
        document.setDoctype(doctype);

    // Goes before "amounts", because applyAmounts asks whether the document is in the default
    // currency and the currency code is set here.
    if (isMap(object.value(K::amountsOriginal)))
        applyAmountsOriginal(document, object.value(K::amountsOriginal).toMap());
    if (isMap(object.value(K::amounts)))
        applyAmounts(document, object.value(K::amounts).toMap());

    applyTags(document, object.value(K::tags));
    applyRelated<CategorySchema>(document, object.value(K::category), &DocumentSchema::setCategory,
                                 &DocumentSchema::vqAssignCategory);
    // "provider" is consulted only when "contact" is missing altogether; a "contact" of an
    // unusable type still hides it and changes nothing.
    applyRelated<ContactSchema>(
        document,
        object.contains(K::contact) ? object.value(K::contact) : object.value(K::provider),
        &DocumentSchema::setContact, &DocumentSchema::vqAssignContactWithTitle);

    // An empty value or one containing "@" is ignored, and the document keeps the IBAN it has.
    if (const auto iban = textOf(object, K::iban);
        iban && !iban->isEmpty() && !iban->contains(u'@'))
        document.setIban(iban);

    using Store = void (*)(DocumentSchema &, const QByteArray &, const QString &,
                           const std::optional<QString> &);
    // Each key is paired with the function that stores its bytes. The references are to the
    // constants of DocumentJSONKey, which outlive this array.
    const std::pair<const QString &, Store> assets[] = {
        {K::asset, storeMainAsset},
        {K::assetOriginal, storeOriginalAsset},
    };
    for (const auto &[key, store] : assets) {
        // The form may leave out either object; the matching asset is then not touched.
        if (!isMap(object.value(key)))
            continue;
        processAssetFromJSON(
            object.value(key).toMap(),
            [&](const QByteArray &data, const QString &name, const std::optional<QString> &type) {
                store(document, data, name, type);
            },
            limits);
    }

    // Cleared last, so a new document stays busy until its fields and assets have been handled. A
    // duplicate's busy state is left alone.
    if (!isDuplicate && document.busy())
        document.setBusy(false);
    return true;
}
