// The document's text, its recognition where the PDF has no usable text, and the values and
// contact that the recognition proposes.
#include "Cocoa/qk-classifier.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/exchange-rate-updater.h"
#include "Import/Analyze/populate-doc.h"
#include "Import/import-error.h"
#include "Import/import-library.h"
#include "Import/qk-import-operation.h"
#include "Javascript/javascript-features-api.h"
#include "Libs/Extensions/whitespace.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/ut-type.h"
#include "Platform/Store/fetch-request.h"

#include <QFileInfo>

namespace {

// Fewer ASCII letters than this in a PDF's text mark it as a scan.
constexpr int minimumLetters = 9;

QString asciiLettersOf(const QString &text)
{
    QString letters;
    for (const QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            letters.append(c);
    }
    return letters;
}

// The found values of one type, without white space and in upper case.
QStringList foundValues(const QVariantList &found, const QString &type)
{
    QStringList values;
    for (const QVariant &item : found) {
        const QVariantMap map = item.toMap();
        const QVariant value = map.value(QStringLiteral("value"));
        if (map.value(QStringLiteral("type")).toString() == type
            && value.typeId() == QMetaType::QString)
            values.append(vqRemovedWhitespace(value.toString()).toUpper());
    }
    return values;
}

// The one live contact whose `key` is among the values; none for no or several.
std::shared_ptr<ContactSchema> onlyContactWith(platform::ManagedObjectContext &moc,
                                               const QString &key, const QStringList &values)
{
    if (values.isEmpty())
        return nullptr;
    platform::FetchRequest request(ContactSchema::entityName.toString());
    QVariantList list;
    for (const QString &value : values)
        list.append(value);
    try {
        request.setPredicate(vqPredicateNotDeleted(u"%K in %@", {key, QVariant(list)}));
        const auto contacts = moc.fetch(request);
        if (contacts.size() != 1)
            return nullptr;
        return std::dynamic_pointer_cast<ContactSchema>(contacts.front());
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#import Contact lookup failed: ")
                        + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

} // namespace

void QKImportOperation::extractFeaturesAndText()
{
    const QString file = url ? QFileInfo(url->path()).fileName() : QString();
    vqLog().info(QStringLiteral("#import Process ")
                 + (file.isEmpty() ? QStringLiteral("unknown") : file)
                 + QStringLiteral(" with uti=")
                 + importUTI.value_or(m_uti.value_or(QStringLiteral("unknown"))));
    checkCancelled();
    parseFeatures();
    checkCancelled();
    const std::optional<platform::UTType> type
        = m_uti ? platform::UTType::fromIdentifier(*m_uti) : std::nullopt;
    if (type && type->conforms(platform::UTType::pdf()))
        handlePDFOCRIfNeeded();
}

void QKImportOperation::parseFeatures()
{
    if (m_context.features || !m_data)
        return;
    // One script context per import thread, as for the e-invoice script.
    thread_local JavascriptFeaturesAPI script;
    const std::shared_ptr<ImportLibrary> library = m_library.lock();
    m_context.features = script.parseFeaturesForImport(*m_data, library.get());
}

void QKImportOperation::handlePDFOCRIfNeeded()
{
    const QVariant text
        = m_context.features ? m_context.features->value(QStringLiteral("text")) : QVariant();
    const QString letters
        = asciiLettersOf(text.typeId() == QMetaType::QString ? text.toString() : QString());
    vqLog().debug(QStringLiteral("Result: ") + letters);
    if (letters.trimmed().size() >= minimumLetters)
        return;
    processImageContent();
    checkCancelled();
    // What was found before recognition came from a text of a few stray characters at most:
    // the text, dates and amounts are those of the recognised pages.
    m_context.features.reset();
    parseFeatures();
}

void QKImportOperation::applyFeatures()
{
    if (!m_context.features || m_context.features->isEmpty() || !m_doc)
        return;
    const QVariant textValue = m_context.features->value(QStringLiteral("text"));
    if (textValue.typeId() != QMetaType::QString)
        return;
    const QString text = textValue.toString();
    if (text.trimmed().size() < minimumLetters)
        return;
    onContext([&] {
        m_doc->setContent(text);
        m_doc->setMetaData(QKClassifier::metaData(*m_doc));
        if (!m_context.needsValuesFromFeatures)
            return;
        // An e-invoice states its values; what the text's recognition guesses does not
        // replace them (the text and its fingerprint still do).
        populateDoc(*m_context.features, *m_doc, m_context.filledFromEInvoice);
        // The script tells recognised text only from its found pages' source, which a PDF
        // rebuilt with a text layer no longer shows.
        if (m_recognised)
            m_doc->setOcr(true);

        std::optional<QString> contactUid;
        const QVariant found = m_context.features->value(QStringLiteral("found"));
        if (found.typeId() == QMetaType::QVariantList) {
            const QVariantList items = found.toList();
            if (const auto contact = onlyContactWith(*m_privateMOC, QStringLiteral("iban"),
                                                     foundValues(items, QStringLiteral("iban")))) {
                m_doc->setIban(contact->iban());
                contactUid = contact->uid();
            } else if (const auto byVat
                       = onlyContactWith(*m_privateMOC, QStringLiteral("vatId"),
                                         foundValues(items, QStringLiteral("vatid")))) {
                contactUid = byVat->uid();
            }
        }
        if (!contactUid)
            contactUid = m_doc->vqLearnContactFromMetaData();
        if (contactUid)
            m_doc->vqApplyContact(contactUid, false, true);
        // The contact's usual kind does not turn an e-invoice's credit note back.
        if (m_context.eInvoiceCredit)
            m_doc->setVqIsCredit(true);
        if (const std::shared_ptr<ExchangeRateUpdater> updater = exchangeRateUpdater().get())
            updater->updateExchangeRateFromCache(*m_doc);
    });
}
