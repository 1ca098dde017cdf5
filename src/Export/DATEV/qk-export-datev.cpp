/*
 * Turns a list of documents into one ZIP file. For each document that passes shouldSkip,
 * buildPackage copies the PDF, writes a ledger XML and adds an index entry, all under one base
 * name in a temporary work folder; the index is written last and the folder is then zipped. A
 * ledger's amounts come from bookingLines, which splits the rounded gross, and each part becomes
 * an element through legderElementFromDoc. Helpers report failure by throwing ExportError, which
 * exportDATEVForPositions catches, logs and shows. shouldSkip has to run first, because later
 * steps dereference the optional gross and date unchecked.
 */
#include "Export/DATEV/qk-export-datev.h"

#include "Database/Schema/document-schema.h"
#include "Export/export-error.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/app-info.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/zip-writer.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

using platform::Decimal;

namespace {

// Shared by the consolidated date and the date of each booking line, so that both are written
// alike.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

QString generatingSystem()
{
    return vqProductPageAddress(u"/");
}

// The version fills two places, giving for example "Name 1.2 (1.2)". The arg overload with several
// strings replaces them in one pass, so a percent sign in the name is not taken for a place.
QString generatorInfo()
{
    const QString version = vqAppVersion();
    return QStringLiteral("%1 %2 (%3)").arg(vqAppName(), version, version);
}

// A fresh copy of a template resource. Throws ExportError templateMissing.
QDomDocument loadTemplate(const QString &name)
{
    const auto path = platform::Bundle::mainBundle().pathForResource(name, u"xml");
    if (!path)
        throw ExportError(ExportError::Code::templateMissing,
                          QStringLiteral("The template ") + name + QStringLiteral(" is missing"));
    // Parsed anew on each call. Copies of a QDomDocument share one tree, so a cached template
    // would collect the elements added for earlier documents.
    QFile file(*path);
    QDomDocument xml;
    // The root is checked too, because callers set attributes on it at once and a null QDomElement
    // ignores that silently.
    if (!file.open(QIODevice::ReadOnly) || !xml.setContent(&file) || xml.documentElement().isNull())
        throw ExportError(ExportError::Code::templateMissing,
                          QStringLiteral("The template ") + name
                              + QStringLiteral(" cannot be read"));
    return xml;
}

// Turns a FileError into an ExportError, the type that exportDATEVForPositions catches. Any other
// type would pass its handler and skip the removal of the temp folder.
void writeXml(const QDomDocument &xml, const QString &path)
{
    try {
        platform::writeFileAtomically(path, xml.toByteArray(4));
    } catch (const platform::FileError &error) {
        throw ExportError(ExportError::Code::writeFailed, error.message());
    }
}

// The element belongs to `xml` but is not yet in its tree; the caller has to append it. Markup
// characters in the text are escaped when the document is written, so callers pass plain text.
QDomElement textElement(QDomDocument &xml, const QString &name, const QString &text)
{
    QDomElement element = xml.createElement(name);
    element.appendChild(xml.createTextNode(text));
    return element;
}

// DATEV's amount and rate types: exactly two decimals, rounded as every exported amount is.
QString periodText(const Decimal &value)
{
    // When the conversion gives no text, the attribute or element is written empty; no error is
    // raised.
    return platform::stringValueWithPeriod(value).value_or(QString());
}

// The document's date as the export writes it: its day in the local zone.
QString dayText(const QDateTime &date, const QString &format)
{
    // The zone decides the day and with it the booking month: 23:30 UTC on 31 March is 1 April two
    // hours ahead of UTC, so the index then says month 04.
    return date.toLocalTime().toString(format);
}

// Guards the code behind it: ledgerDocument dereferences gross and date, and addIndexEntry the
// date. Loosening a condition here means adding a check there.
bool shouldSkip(const DocumentSchema &document)
{
    const auto gross = document.gross();
    return !gross || gross->isZero() || !document.date() || !document.asset();
}

// Appends one entry with two extensions, the ledger file and the PDF. Both names are built from
// `base` and must match the files that buildPackage puts beside the index.
void addIndexEntry(QDomDocument &index, QDomElement &content, const DocumentSchema &document,
                   const QString &base)
{
    // The same flag picks the element name in legderElementFromDoc, so the ledger type given in
    // the index agrees with the lines inside the ledger file.
    const bool credit = document.vqIsCredit();
    QDomElement entry = index.createElement(QStringLiteral("document"));
    QDomElement ledger = index.createElement(QStringLiteral("extension"));
    // The prefix is written as plain attribute text. Nothing here declares it, so the template's
    // root has to bind xsi.
    ledger.setAttribute(QStringLiteral("xsi:type"),
                        credit ? QStringLiteral("accountsReceivableLedger")
                               : QStringLiteral("accountsPayableLedger"));
    ledger.setAttribute(QStringLiteral("datafile"), base + QStringLiteral(".xml"));
    QDomElement month = index.createElement(QStringLiteral("property"));
    month.setAttribute(QStringLiteral("value"),
                       dayText(*document.date(), QStringLiteral("yyyy-MM")));
    month.setAttribute(QStringLiteral("key"), QStringLiteral("1"));
    ledger.appendChild(month);
    QDomElement kind = index.createElement(QStringLiteral("property"));
    kind.setAttribute(QStringLiteral("value"),
                      credit ? QStringLiteral("Ausgangsrechnungen")
                             : QStringLiteral("Eingangsrechnungen"));
    kind.setAttribute(QStringLiteral("key"), QStringLiteral("3"));
    ledger.appendChild(kind);
    entry.appendChild(ledger);
    QDomElement file = index.createElement(QStringLiteral("extension"));
    file.setAttribute(QStringLiteral("xsi:type"), QStringLiteral("File"));
    file.setAttribute(QStringLiteral("name"), base + QStringLiteral(".pdf"));
    entry.appendChild(file);
    content.appendChild(entry);
}

// Fills a fresh template with one consolidate element that carries the total and holds the booking
// lines as children. Needs a document that shouldSkip let through.
QDomDocument ledgerDocument(const DocumentSchema &document)
{
    QDomDocument xml = loadTemplate(QStringLiteral("DATEV-Ledger-Template"));
    QDomElement root = xml.documentElement();
    root.setAttribute(QStringLiteral("generator_info"), generatorInfo());
    root.setAttribute(QStringLiteral("generating_system"), generatingSystem());

    // Rounded once, so that the booking lines add up to the written total.
    const Decimal gross = platform::twoDigits(*document.gross());
    // The attribute on the total is left out when no id is found, while the booking lines always
    // get an id and fall back to the placeholder text, which fits their limit of 12 characters.
    const std::optional<QString> found = QKExportDATEV::invoiceId(document);
    const QString invoice = found.value_or(QStringLiteral("Unbekannt"));
    QDomElement consolidate = xml.createElement(QStringLiteral("consolidate"));
    consolidate.setAttribute(QStringLiteral("consolidatedAmount"), periodText(gross));
    consolidate.setAttribute(QStringLiteral("consolidatedDate"),
                             dayText(*document.date(), dateFormat));
    consolidate.setAttribute(QStringLiteral("consolidatedCurrencyCode"),
                             document.vqCurrencyCodeOrDefault());
    if (found)
        consolidate.setAttribute(QStringLiteral("consolidatedInvoiceId"), *found);
    // The split starts from the rounded gross, not the document's own value, so the lines match
    // consolidatedAmount to the cent.
    for (const auto &line : QKExportDATEV::bookingLines(gross, document.vqTaxDetailsList()))
        consolidate.appendChild(
            QKExportDATEV::legderElementFromDoc(xml, document, line.amount, line.taxRate, invoice));
    root.appendChild(consolidate);
    return xml;
}

// Builds the package's files in `work`. Throws ExportError.
void buildPackage(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                  const QString &work)
{
    QDomDocument index = loadTemplate(QStringLiteral("DATEV-Docs-Template"));
    QDomElement root = index.documentElement();
    root.setAttribute(QStringLiteral("generatingSystem"), generatingSystem());
    QDomElement header = index.createElement(QStringLiteral("header"));
    // Local time without an offset, such as 2024-03-31T14:05:09; the quotes keep the separators
    // literal.
    header.appendChild(textElement(
        index, QStringLiteral("date"),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss"))));
    root.appendChild(header);
    QDomElement content = index.createElement(QStringLiteral("content"));
    // A QDomElement is a handle to a shared node, so entries appended to `content` in the loop
    // still land in the index although it is already attached.
    root.appendChild(content);

    // A skipped document does not fail the export. If all are skipped, the index is still written,
    // with an empty content element, and the package is made.
    for (const auto &document : documents) {
        if (shouldSkip(*document)) {
            vqLog().info(
                QStringLiteral("Skip export of %1").arg(document->uid().value_or(QString())));
            continue;
        }
        const QString base = vqUUID().left(14);
        const QString pdf = work + QLatin1Char('/') + base + QStringLiteral(".pdf");
        if (!document->vqAssetCopyTo(QUrl::fromLocalFile(pdf)))
            throw ExportError(ExportError::Code::copyFailed,
                              QStringLiteral("The stored file of %1 could not be copied")
                                  .arg(document->uid().value_or(QString())));
        writeXml(ledgerDocument(*document),
                 work + QLatin1Char('/') + base + QStringLiteral(".xml"));
        // Comes after the copy and the ledger, both of which throw on failure, so an entry is
        // added only once its two files exist.
        addIndexEntry(index, content, *document, base);
    }
    writeXml(index, work + QStringLiteral("/document.xml"));
}

} // namespace

// Tests the stored type instead of asking for a conversion, since QVariant would also turn a URL
// into text. A URL that is not a local file gives none; a string is returned unchanged, even when
// empty or written like a URL.
std::optional<QString> QKPathFromURLOrString(const QVariant &value)
{
    if (value.typeId() == QMetaType::QUrl) {
        const QUrl url = value.toUrl();
        if (url.isLocalFile())
            return url.toLocalFile();
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// Works through the details in order, taking each share off `remaining`. Gross 226.00 with tax
// 19.00 at 19 % and 7.00 at 7 % gives 119.00 and 107.00 and no rest; gross 150.00 with only the
// first detail gives 119.00 and a line of 31.00 without a rate.
QList<QKExportDATEV::BookingLine> QKExportDATEV::bookingLines(const Decimal &gross,
                                                              const std::vector<TaxDetail> &details)
{
    static const Decimal hundred(100);
    static const Decimal tolerance = *Decimal::fromString(std::string_view("0.05"));
    QList<BookingLine> lines;
    Decimal remaining = gross;
    for (const TaxDetail &detail : details) {
        const Decimal percent = Decimal::fromDouble(detail.percent);
        // Has to precede the division: a zero rate would divide by zero, and NaN would spread into
        // `remaining` and all later lines.
        if (detail.amount.isZero() || percent.isZero() || percent.isNaN() || detail.amount.isNaN())
            continue;
        Decimal share = (detail.amount * (hundred + percent) / percent)
                            .rounded(2, Decimal::RoundingMode::plain);
        // Absorbs the rounding of the tax amount. For gross 10.00 at 19 %, tax 1.60 gives 10.02
        // and tax 1.59 gives 9.96; both become 10.00, so there is neither an excess nor a stray
        // line of 0.04. A rest of exactly 0.05 is kept as its own line, because the comparison is
        // strict.
        if (share + tolerance > remaining)
            share = remaining;
        // Subtracts the share as it will be written, after rounding and capping, which keeps the
        // sum of all lines equal to the gross.
        remaining -= share;
        lines.append({share, percent});
    }
    if (!remaining.isZero())
        lines.append({remaining, std::nullopt});
    return lines;
}

std::optional<QString> QKExportDATEV::invoiceId(const DocumentSchema &document)
{
    QString source;
    // The first non-empty candidate is final. If it holds no permitted character the result is
    // none, even when a later candidate would match.
    for (const auto &candidate : {document.name(), document.title(), document.uid()}) {
        if (candidate && !candidate->isEmpty()) {
            source = *candidate;
            break;
        }
    }
    // Not anchored, so the match may start anywhere: "#2024-0815/7" gives "2024-0815/7", and
    // "RE-2024-000123" is cut to "RE-2024-0001". The hyphen is escaped because a bare one between
    // + and / would form a range that also admits comma and period.
    static const QRegularExpression pattern(QStringLiteral("[a-zA-Z0-9$&%*+\\-/]{1,12}"));
    const QRegularExpressionMatch match = pattern.match(source);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured();
}

// The children appear in the file in the order they are appended here. The element is returned
// unattached.
QDomElement QKExportDATEV::legderElementFromDoc(QDomDocument &xml, const DocumentSchema &document,
                                                const Decimal &amount,
                                                const std::optional<Decimal> &tax,
                                                const QString &invoiceID)
{
    const bool credit = document.vqIsCredit();
    QDomElement line = xml.createElement(credit ? QStringLiteral("accountsReceivableLedger")
                                                : QStringLiteral("accountsPayableLedger"));
    // Checked here although the export path guarantees a date, since this method is public and can
    // be called for other documents.
    if (const auto date = document.date())
        line.appendChild(textElement(xml, QStringLiteral("date"), dayText(*date, dateFormat)));
    line.appendChild(textElement(xml, QStringLiteral("amount"), periodText(amount)));
    // The rest line from bookingLines has no rate and so gets no tax element, rather than one of
    // 0.00.
    if (tax)
        line.appendChild(textElement(xml, QStringLiteral("tax"), periodText(*tax)));
    line.appendChild(
        textElement(xml, QStringLiteral("currencyCode"), document.vqCurrencyCodeOrDefault()));
    line.appendChild(textElement(xml, QStringLiteral("invoiceId"), invoiceID.left(12)));
    const QString iban = document.iban().value_or(QString());
    if (!iban.isEmpty())
        line.appendChild(textElement(xml, QStringLiteral("iban"), iban));
    const QString contact = document.vqContactTitle().value_or(QString());
    if (!contact.isEmpty())
        line.appendChild(textElement(
            xml, credit ? QStringLiteral("customerName") : QStringLiteral("supplierName"),
            contact.left(50)));
    return line;
}

bool QKExportDATEV::exportDATEVForPositions(
    const std::vector<std::shared_ptr<DocumentSchema>> &documents, const QVariant &target)
{
    const std::optional<QString> targetPath = QKPathFromURLOrString(target);
    auto &files = platform::QebFileManager::defaultManager();
    // Declared outside the try block so that the handler can remove the folder whichever step
    // failed.
    std::optional<QUrl> temp = files.qkNewEmptyTempFolder();
    try {
        if (!targetPath)
            throw ExportError(ExportError::Code::folderFailed,
                              QStringLiteral("No place for the DATEV package"));
        if (!temp)
            throw ExportError(ExportError::Code::folderFailed,
                              QStringLiteral("Could not create temp folder."));
        const auto work = files.qkMakeDirs(
            QUrl::fromLocalFile(temp->toLocalFile() + QLatin1Char('/') + vqUUID()));
        if (!work)
            throw ExportError(ExportError::Code::folderFailed,
                              QStringLiteral("Could not create the work folder."));
        buildPackage(documents, work->toLocalFile());
        try {
            platform::zipFolderContents(work->toLocalFile(), *targetPath);
        } catch (const platform::ArchiveError &error) {
            // Converted for the same reason as in writeXml: the outer handler catches ExportError
            // only.
            throw ExportError(ExportError::Code::archiveFailed, error.message());
        }
    } catch (const ExportError &error) {
        if (temp)
            files.qkRemoveFolder(*temp);
        vqLog().error(QStringLiteral("DATEV export failed: ") + error.message());
        vqShowErrorAlert(
            vqLocalized(QStringLiteral("Sorry, something went wrong creating the ZIP file"))
            + QStringLiteral("\n") + error.message());
        return false;
    }
    // `temp` holds a value here, because the check inside the try block throws otherwise.
    files.qkRemoveFolder(*temp);
    return true;
}
