#pragma once

#include "Database/Assets/asset-loading-state.h"
#include "Database/Schema/tag-schema.h"
#include "Database/Schema/tax-detail.h"
#include "Generated/Schema/document-schema-generated.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/predicate.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CategorySchema;
class ContactSchema;
class VqStorageDocument;

// One document of the library: a receipt, an invoice or another business document.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class DocumentSchema : public DocumentSchemaGenerated
{
public:
    // The record JSON form (record-json-kinds.cpp), and the tax details as it and the scripts
    // read them: vqTaxDetailsObject's result, its warning logged as this reader's. Amounts stay
    // decimals, so the form's text holds them exactly.
    std::optional<QVariantMap> toJsonRecord() const override;
    // vqJSONData(toJsonRecord()) appended to `out`, without building the form (exports write
    // thousands); false, appending nothing, without a form.
    bool vqAppendJsonRecord(std::string &out) const;
    QMap<QString, platform::Decimal> vqTaxDetailsTypescript() const;

    // Forget cached contact or category titles (title-cache.h), so that the next lookup
    // reads the record again: one uid (nothing given: no effect), or all of both kinds.
    static void invalidateContactTitleCacheWithUid(const std::optional<QString> &uid);
    static void invalidateCategoryTitleCacheWithUid(const std::optional<QString> &uid);
    static void invalidateAllTitleCaches();

    // The library whose database holds this record, or none. Its files are always looked up
    // there, whichever library is current.
    std::shared_ptr<VqStorageDocument> vqLibrary() const;

    // Assets (document-schema-assets.cpp). Observers of vqAsset and vqAssetOriginal are told
    // of every change of "asset" and "assetOriginal".

    // The asset URL texts as stored. The setters store nothing (clearing the attribute) or a
    // text beginning with "asset:"; any other text is refused with a warning and the attribute
    // keeps its value.
    std::optional<QString> vqAsset() const { return asset(); }
    void setVqAsset(const std::optional<QString> &value);
    std::optional<QString> vqAssetOriginal() const { return assetOriginal(); }
    void setVqAssetOriginal(const std::optional<QString> &value);
    // The file-name extension of the original file's type; "bin" without an original or for one
    // whose URL does not parse, none when the type has no known extension.
    std::optional<QString> vqAssetOriginalFileExtension() const;

    // The document's checked file data (asset-loading.cpp): from the library's asset cache, or
    // read from its folder and returned only when it matches the URL's checksum. Defects are
    // user warnings.
    std::optional<QByteArray> vqAssetToData(const std::optional<QString> &assetUrl, bool lazy);
    std::optional<QByteArray> vqAssetData() { return vqAssetToData(asset(), false); }
    // Lazy: a file that the cloud drive has not brought yet gives nothing at once; its download
    // is started and watched, and observers of "asset" hear when it has arrived.
    std::optional<QByteArray> vqAssetDataLazy() { return vqAssetToData(asset(), true); }

    // The loading state of the document's asset; none without an asset. Setting it without an
    // asset does nothing.
    VqAssetLoadingState vqAssetLoadingState() const;
    void setVqAssetLoadingState(VqAssetLoadingState state);

    // True when the file is not yet current: its download is then started (unless running),
    // the state is loading and the file is watched.
    bool checkAndStartICloudDownload(const QUrl &fileUrl, const QString &assetUrl);
    void startDownloadWatcher(const QUrl &fileUrl, const QString &assetUrl);
    void checkDownloadComplete(const QUrl &fileUrl, const QString &assetUrl);

    // Writes the checked data of the document's file (or of its original) to the URL
    // atomically. False when there is no checked data (nothing is written) or when the write
    // fails (with a warning; the target keeps what it held).
    bool vqAssetCopyTo(const QUrl &url);
    bool vqAssetOriginalCopyTo(const QUrl &url);

    // The asset and the computed properties by key (document-keys.h), for observers and
    // bindings.
    std::optional<QVariant> customValue(QStringView key) const override;
    bool setCustomValue(QStringView key, const QVariant &value) override;
    bool hasCustomKey(QStringView key) const override;

    // Stores the bytes as the document's file, named `name` ("unnamed" when none) with ".pdf"
    // appended unless it already ends so in any case, and sets vqAsset to the stored URL.
    // Without the record's library, or when storing fails, the document is left unchanged and
    // the answer is false, with the reason in `failure` when given.
    bool vqSetAssetData(const QByteArray &data, const std::optional<QString> &name,
                        const std::optional<QString> &type, QString *failure = nullptr);

    // Ids of document kinds in doctype selectors: the default document type's uid, and the
    // credit and debit pseudo-types of receipts (never stored in a document's doctype).
    static constexpr QStringView defaultDoctypeUid = u"d0c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5";
    static constexpr QStringView creditDoctype = u"00c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5";
    static constexpr QStringView debitDoctype = u"10c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5";

    // The library's currency, through the workspace of the record's own context; "USD"
    // without one.
    QString defaultCurrencyCode() const;
    // The currency the document's own amounts are in: its own, else the library's.
    QString vqCurrencyCodeOrDefault() const;
    bool vqIsDefaultCurrency() const;
    // The same against a currency the caller read once, for loops over many documents of one
    // library (each lookup goes through the context's workspace).
    bool vqIsDefaultCurrency(const QString &defaultCurrency) const;
    // Normalises a typed or recognised currency (" Euro " → "EUR", logged for the user as a
    // fallback); the empty text stands for the library's currency.
    void setVqCurrencyCode(const std::optional<QString> &input);

    // A receipt has no doctype; a plain document names its document type and hides its money.
    bool vqReadIsReceipt() const { return !doctype().has_value(); }
    QString vqDocType() const;
    void setVqDocType(const QString &doctype);

    std::optional<platform::Decimal> vqNet() const;
    // Amounts in the library's currency; nothing for a plain document and where the exchange
    // rate is not known.
    std::optional<platform::Decimal> amountNormalized() const;
    std::optional<platform::Decimal> vqNetNormalized() const;
    std::optional<platform::Decimal> taxNormalized() const;
    // The same against the library's currency as read once by the caller.
    std::optional<platform::Decimal> amountNormalized(const QString &defaultCurrency) const;
    std::optional<platform::Decimal> vqNetNormalized(const QString &defaultCurrency) const;
    std::optional<platform::Decimal> taxNormalized(const QString &defaultCurrency) const;
    // A value negated for a debit receipt, unchanged for a credit.
    std::optional<platform::Decimal> vqSigned(const std::optional<platform::Decimal> &value) const;

    // The serial number at the end of the name: INV-000123 → 123, A12B34c → 34; 0 without one.
    qint64 referenceNumber() const;

    // The paymentDate when the library's own settings make it significant, else the date.
    std::optional<QDateTime> significantDate() const;

    // The tax amounts by percent text (vqPercentFormatter); empty when absent or unreadable.
    QMap<QString, platform::Decimal> vqTaxDetailsObject() const;
    void setVqTaxDetailsObject(const QMap<QString, platform::Decimal> &details);
    // Sets, or with no amount removes, the entry of one rate.
    void vqSetTaxDetailWithPercent(double percent, const std::optional<platform::Decimal> &amount);
    // tax = the sum of the tax details (0 without any), each rounded to two places.
    void vqTaxUpdateSum();
    void removeAllTaxValues();
    void setTaxForRate(const platform::Decimal &tax, double rate);
    std::optional<platform::Decimal> taxForRate(double rate, bool isSigned = false) const;

    // Tags, kept as uids in tagsJson (Database/Sync/tag-set.h).
    QStringList vqTagsUIDList() const;
    // The live tag records of those uids; missing ones are logged for the user.
    std::vector<std::shared_ptr<TagSchema>> vqTags() const;
    void setVqTags(const std::vector<std::shared_ptr<TagSchema>> &tags);
    QString vqTagsAsCommaSeparatedString() const;
    // Replace or extend the tags by titles; tags are made when missing.
    void vqSetTags(const QStringList &titles);
    void vqAddTags(const QStringList &titles);
    void vqAddTagUID(const QString &uid, bool set);
    QMap<QString, bool> decodedTagsJson() const;

    // The text value of `key` that occurs most often among the documents matching the
    // predicate, from one grouped count; nothing without context, rows or on a failure.
    std::optional<QString> vqMostFrequentValue(const QString &key,
                                               const platform::Predicate &predicate) const;
    // The contact most often given to other active documents with the same fingerprint
    // (metaData); nothing when the library turned classification off. Changes nothing.
    std::optional<QString> vqLearnContactFromMetaData() const;

    // A confirmed document of a library under revision safety: nothing may change it.
    bool vqIsLocked() const;
    bool vqIsNotLocked() const { return !vqIsLocked(); }
    // Sets the contact with the defaults learnt for it: its most frequent category, with
    // `kindDefault` its document kind, with `propagate` the same contact and category on the
    // unassigned documents of the same fingerprint. Locked documents are never spread to.
    void vqApplyContact(const std::optional<QString> &contactUid, bool propagate = false,
                        bool kindDefault = false);
    // Sets the category and gives it to the contact's other active documents without one.
    void vqPropagateCategoryToContactDocuments(const std::optional<QString> &categoryUid);

    // File names under which the document leaves the application: drags, exports, scripting
    // (document-promised-names.cpp). The torso is the library's export file-name template
    // expanded for the document by the installed fileNameTemplate(), a relative path whose
    // components are confined to their folder, without a ".pdf" ending; "folvara-export" when
    // the template gives no name or no expansion is installed.
    QString promisedFileNameTorso() const;
    // The name the last uniquePromisedFileNames() run gave the document, else torso + ".pdf".
    QString promisedFileName() const;
    // Names for a batch, one per document in order, unique ignoring letter case ("Invoice.pdf",
    // "Invoice 1.pdf", ...); with `withoutFolder` only the last path component of each. The
    // run replaces the names that promisedFileName() answers. Any thread.
    static QStringList
    uniquePromisedFileNames(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                            bool withoutFolder);

    // Document kind, money and dates for the interface (document-amounts.cpp). A plain
    // document hides its money: the vqRead… values, vqGross and vqPaymentDate answer nothing
    // for it, and their setters leave it unchanged.
    std::optional<QString> vqCurrencyCode() const { return currencyCode(); }
    bool vqIsDocument() const { return doctype().has_value(); }
    // True makes it a plain document of the default document type (made when missing; a
    // document without context stays as it is); false makes it a receipt, credit unchanged.
    void setVqIsDocument(bool isDocument);
    std::optional<bool> vqReadIsCredit() const;
    bool vqIsCredit() const { return credit(); }
    // Makes it a receipt with that direction.
    void setVqIsCredit(bool isCredit);
    std::optional<QString> vqReadCurrencyCode() const;
    std::optional<QDateTime> vqPaymentDate() const;
    void setVqPaymentDate(const std::optional<QDateTime> &date);
    std::optional<platform::Decimal> vqGross() const;
    void setVqGross(const std::optional<platform::Decimal> &value);
    std::optional<platform::Decimal> vqReadNet() const;
    std::optional<platform::Decimal> vqReadTax() const;
    std::optional<platform::Decimal> signedNet() const { return vqSigned(vqNet()); }
    std::optional<platform::Decimal> signedTax() const { return vqSigned(tax()); }
    std::optional<platform::Decimal> signedAmount() const { return vqSigned(amount()); }
    std::optional<platform::Decimal> signedGross() const { return vqSigned(gross()); }
    std::optional<platform::Decimal> signedNetNormalized() const
    {
        return vqSigned(vqNetNormalized());
    }
    std::optional<platform::Decimal> signedTaxNormalized() const
    {
        return vqSigned(taxNormalized());
    }
    std::optional<platform::Decimal> signedAmountNormalized() const
    {
        return vqSigned(amountNormalized());
    }
    // The gross alone, or a map with the gross under "value" and a currency code (stored as
    // given, not normalised) under "currencyCode"; anything else clears the gross.
    QVariant grossMagic() const;
    void setGrossMagic(const QVariant &value);
    std::optional<QDateTime> dayDate() const { return date(); }
    // Stores the instant that stands for the date's calendar day.
    void setDayDate(const std::optional<QDateTime> &date);
    // The year of dateCreated, or of now without one.
    int year() const;
    bool hasBankPaymentData() const;
    // A setter of the currency, gross or date asks for the exchange rate of an already stored,
    // changed, not busy document in a foreign currency.
    bool vqNeedsExchangeRateRefresh() const;

    // A new, unsaved document in `moc` with the library's defaults: its currency, and the kind
    // that the setting sDefaultDoctype names (a debit receipt unless it names the credit
    // pseudo-type or the default document type).
    static std::shared_ptr<DocumentSchema> vqNewDocument(platform::ManagedObjectContext &moc);

    // One entry per tax detail: the rate read from its key (0 for a key that is no number) and
    // the amount rounded to two places, by ascending rate.
    std::vector<TaxDetail> vqTaxDetailsList() const;

    // Display texts (document-display.cpp), through the installed documentDisplayFormats()
    // (the value transformers of the user's locale). Nothing for a plain document's money,
    // where the formats give no text, and for money and dates while none are installed.
    std::optional<QString> currencyString() const;
    std::optional<QString> taxString() const;
    std::optional<QString> grossString() const;
    std::optional<QString> amountString() const;
    // The amount with its currency code as the user's locale places a currency (vqMoneyText:
    // "EUR 1,234.50", "1.234,50 EUR"); the empty text without an amount.
    std::optional<QString> grossWithCurrencyString() const;
    std::optional<QString> amountWithCurrencyString() const;
    std::optional<QString> dateString() const;
    // Names of the application images of list rows: "ListStar" for a starred document; and
    // "ListDocument", "ListCredit" or "ListDebit" for the kind.
    std::optional<QString> flagImage() const;
    QString creditImage() const;

    // The contact and category the document names, not deleted (document-assignment.cpp),
    // and their titles through the process-wide title cache.
    std::shared_ptr<ContactSchema> vqContact() const;
    std::shared_ptr<CategorySchema> vqCategory() const;
    std::optional<QString> vqContactTitle() const;
    std::optional<QString> vqCategoryTitle() const;
    // The not deleted record of the entity whose title equals the typed title ignoring case
    // and accents (blanks trimmed and runs of white space made one blank), or a new one with
    // that title and `uid` (a new uid without): saved into the parent context when there is
    // one, else left unsaved in the document's context. Nothing for an empty title, without
    // context or when saving fails.
    std::shared_ptr<BaseSchema> vqAssignByTitleWithEntityName(QStringView entityName,
                                                              const QString &title,
                                                              const std::optional<QString> &uid);
    // Assigns the contact of that title and applies it, spreading it to the unassigned
    // documents of the same fingerprint.
    void vqAssignContactWithTitle(const QString &title);
    // Assigns the category of that title and gives it to the contact's documents without one.
    void vqAssignCategory(const QString &title);

private:
    QStringList tagUidsForTitles(const QStringList &titles);
    void writeTagUids(const QStringList &uids);
    // After a change of currency, gross or date by the setters above: asks the installed
    // exchangeRateUpdater() to convert the gross of an edited foreign-currency document in
    // the background; nothing happens while none is installed.
    void refreshExchangeRate();
};

// The file URL of an asset in the given library's folder, whether or not a file is there; none
// for no or an unparsable text, no library or storage, or a negative number.
std::optional<QUrl> assetFileUrl(const std::shared_ptr<VqStorageDocument> &library,
                                 const std::optional<QString> &assetUrl);
