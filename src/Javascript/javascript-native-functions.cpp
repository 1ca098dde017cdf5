/*
 * Supplies the native callbacks of the recognition and e-invoice scripts as two tables of names
 * and functions, built at the end from the helpers before them. Callbacks check their own
 * arguments and answer with plain variant maps, lists, strings or truth values. An invoice is read
 * by fetching registered bytes under a size limit and testing whether they start like markup; they
 * are then read as one XML tree, or the PDF's attachments are tried in turn. Both ways share the
 * syntax check and the result's shape. The bytes come from the shared registry, so they must be
 * registered before the script calls.
 */
#include "Javascript/javascript-native-functions.h"

#include "Import/Analyze/receipt-parser-bank.h"
#include "Import/Analyze/receipt-parser-date.h"
#include "Javascript/data-registry.h"
#include "Javascript/pdf-embedded-files.h"
#include "Javascript/text-pdf-writer.h"
#include "Javascript/xml-tree-reader.h"
#include "Libs/Extensions/dates.h"

#include <cmath>

namespace {
// The largest e-invoice PDF read for its attachment, and the largest attachment.
constexpr qint64 maxPdfBytes = 200LL * 1024 * 1024;
constexpr qint64 maxAttachmentBytes = 16LL * 1024 * 1024;

// A variant that holds a null pointer is valid, unlike a default-constructed one, so null is an
// explicit answer here.
QVariant null()
{
    return QVariant::fromValue(nullptr);
}

// The type is compared exactly because toString would also turn a number into text. An empty
// string still counts as given.
std::optional<QString> textArgument(const platform::JSArguments &arguments, qsizetype index)
{
    if (index >= arguments.size() || arguments[index].value.typeId() != QMetaType::QString)
        return std::nullopt;
    return arguments[index].value.toString();
}

QVariantMap range(platform::TextRange range)
{
    return {{QStringLiteral("location"), qint64(range.location)},
            {QStringLiteral("length"), qint64(range.length)}};
}

QVariantMap failure(const QString &reason)
{
    return {{QStringLiteral("error"), reason}};
}

// The registered bytes of the data object `id`; none with the reason.
std::variant<QByteArray, QString> registeredBytes(const platform::JSArguments &arguments,
                                                  qint64 limit)
{
    const std::optional<QString> id = textArgument(arguments, 0);
    if (!id)
        return QStringLiteral("No data identifier was given");
    const std::optional<qint64> size = DataRegistry::shared().size(*id);
    if (!size)
        return QStringLiteral("No data is registered under the identifier");
    // The size is checked before any bytes are fetched. The limit itself still passes: with 200
    // MB, 209715200 bytes are read and one more is refused.
    if (*size > limit)
        return QStringLiteral("The file of %1 bytes is larger than the %2 MB that are read")
            .arg(*size)
            .arg(limit / (1024 * 1024));
    // If the chunk cannot be had after all, the empty array goes on and invoiceXml refuses it as
    // neither XML nor PDF.
    return DataRegistry::shared().chunkBytes(*id, 0, *size).value_or(QByteArray());
}

QVariant findDates(const platform::JSArguments &arguments)
{
    const std::optional<QString> text = textArgument(arguments, 0);
    if (!text)
        return null();
    // Without a second argument the month does not come first.
    const bool monthFirst = arguments.size() > 1 && arguments[1].value.toBool();
    QVariantList found;
    QKReceiptParserDate::findDatesInText(
        *text, monthFirst, [&](const QString &, platform::TextRange at, const QDateTime &date) {
            QVariantMap entry = range(at);
            entry.insert(QStringLiteral("day"), vqDayNumber(date));
            found.append(entry);
        });
    return found;
}

QVariant findIbans(const platform::JSArguments &arguments)
{
    const std::optional<QString> text = textArgument(arguments, 0);
    if (!text)
        return null();
    QVariantList found;
    QKReceiptParserBank::findBankInfoInText(*text,
                                            [&](const QString &, platform::TextRange at,
                                                const QString &iban, const std::optional<QString> &,
                                                const QString &, const QString &) {
                                                // Candidates that fail validation are dropped, so
                                                // the script may use each entry without checking it
                                                // again.
                                                if (!QKReceiptParserBank::validateIBAN(iban))
                                                    return;
                                                QVariantMap entry = range(at);
                                                entry.insert(QStringLiteral("iban"), iban);
                                                found.append(entry);
                                            });
    return found;
}

// A missing or non-text argument gives false, since the validation runs only when there is text.
QVariant validateIban(const platform::JSArguments &arguments)
{
    const std::optional<QString> text = textArgument(arguments, 0);
    return text && QKReceiptParserBank::validateIBAN(*text);
}

// The e-invoice syntaxes, each known by its root element's name and namespace together: a
// root of the same name in another namespace is some other document.
struct InvoiceSyntax
{
    QStringView root;
    QStringView ns;
    QStringView syntax;
};

// Invoices and credit notes share the label "UBL", so a reader of the result has to look at the
// root's name to tell them apart.
constexpr InvoiceSyntax invoiceSyntaxes[] = {
    {u"CrossIndustryInvoice", u"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100",
     u"CII"},
    {u"CrossIndustryDocument", u"urn:ferd:CrossIndustryDocument:invoice:1p0", u"CII-1p0"},
    {u"Invoice", u"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2", u"UBL"},
    {u"CreditNote", u"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2", u"UBL"},
};

// Both comparisons are exact and case-sensitive. A missing key reads as empty text, which matches
// no row.
std::optional<QString> invoiceSyntax(const QVariantMap &root)
{
    const QString name = root.value(QStringLiteral("name")).toString();
    const QString ns = root.value(QStringLiteral("ns")).toString();
    for (const InvoiceSyntax &known : invoiceSyntaxes) {
        if (name == known.root && ns == known.ns)
            return known.syntax.toString();
    }
    return std::nullopt;
}

QString notAnInvoice(const QVariantMap &root)
{
    const QString ns = root.value(QStringLiteral("ns")).toString();
    // Both values go into one arg call, which substitutes in a single pass, so a "%1" inside the
    // document's own names is left as it is.
    return QStringLiteral("The XML is not an e-invoice: its root element %1 %2")
        .arg(root.value(QStringLiteral("name")).toString(),
             ns.isEmpty() ? QStringLiteral("has no namespace")
                          : QStringLiteral("is in the namespace ") + ns);
}

QVariantMap invoiceRead(const QVariantMap &root, const QString &syntax, const QString &form)
{
    return {{QStringLiteral("root"), root},
            {QStringLiteral("syntax"), syntax},
            {QStringLiteral("form"), form}};
}

// Whether the bytes start, after a byte order mark and white space, with markup.
bool looksLikeXml(const QByteArray &bytes)
{
    // Only the first 256 bytes are looked at, which keeps the test cheap for large PDFs; markup
    // that starts later does not count.
    const QByteArray head = bytes.left(256);
    const QByteArray text = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    return text.trimmed().startsWith('<');
}

QVariant invoiceFromPdf(const QByteArray &pdf)
{
    // The marker need not be at the very start, but it must lie wholly within the first 1024
    // bytes.
    if (pdf.left(1024).indexOf("%PDF-") < 0)
        return failure(QStringLiteral("The file is neither an e-invoice XML nor a PDF"));
    // A PDF without an attachment of invoice XML is the usual case, not a fault: it is told
    // apart from a refused attachment so that the caller need not warn.
    std::optional<QString> lastReason;
    for (const PdfEmbeddedFile &file : pdfEmbeddedFiles(pdf, maxAttachmentBytes)) {
        if (!looksLikeXml(file.data))
            continue;
        const std::variant<QVariantMap, QString> tree = readXmlTree(file.data);
        if (const auto *reason = std::get_if<QString>(&tree)) {
            // A refused attachment does not end the search, because a later one may be the
            // invoice. The reason is kept for the case that none is, and a later refusal replaces
            // it.
            lastReason = QStringLiteral("The PDF's XML attachment is refused: ") + *reason;
            continue;
        }
        const QVariantMap &root = std::get<QVariantMap>(tree);
        const std::optional<QString> syntax = invoiceSyntax(root);
        // Well-formed XML of another kind leaves no reason behind, so a PDF with only such
        // attachments ends in "none" rather than "error".
        if (!syntax)
            continue;
        // The first attachment with a known syntax wins; those after it are not parsed.
        QVariantMap read = invoiceRead(root, *syntax, QStringLiteral("pdf"));
        read.insert(QStringLiteral("name"), file.name);
        return read;
    }
    if (lastReason)
        return failure(*lastReason);
    return QVariantMap {
        {QStringLiteral("none"), QStringLiteral("The PDF carries no e-invoice XML")}};
}

QVariant invoiceXml(const platform::JSArguments &arguments)
{
    // The PDF limit holds for plain XML files too, because the kind is known only once the bytes
    // are here.
    const auto bytes = registeredBytes(arguments, maxPdfBytes);
    if (const auto *reason = std::get_if<QString>(&bytes))
        return failure(*reason);
    const QByteArray &data = std::get<QByteArray>(bytes);
    if (!looksLikeXml(data))
        return invoiceFromPdf(data);
    const std::variant<QVariantMap, QString> tree = readXmlTree(data);
    if (const auto *reason = std::get_if<QString>(&tree))
        return failure(*reason);
    const QVariantMap &root = std::get<QVariantMap>(tree);
    const std::optional<QString> syntax = invoiceSyntax(root);
    // Here the file itself is the only candidate, so a foreign root is a failure, whereas among a
    // PDF's attachments it is passed over.
    if (!syntax)
        return failure(notAnInvoice(root));
    return invoiceRead(root, *syntax, QStringLiteral("xml"));
}

// The fallback stands in for a missing key, a value that does not convert, and infinity or NaN, so
// no such number reaches the PDF writer.
double number(const QVariantMap &map, const char *key, double fallback)
{
    bool ok = false;
    const double value = map.value(QLatin1String(key)).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

QVariant textPdf(const platform::JSArguments &arguments)
{
    if (arguments.isEmpty() || arguments[0].value.typeId() != QMetaType::QVariantList)
        return failure(QStringLiteral("No pages were given"));
    QList<TextPdfPage> pages;
    // An entry that is not a map, or has no lines, still becomes an empty page, which keeps the
    // page count and order the script gave.
    for (const QVariant &pageValue : arguments[0].value.toList()) {
        TextPdfPage page;
        for (const QVariant &lineValue :
             pageValue.toMap().value(QStringLiteral("lines")).toList()) {
            const QVariantMap map = lineValue.toMap();
            // Only the size is clamped: 0.5 becomes 1, 100 becomes 72 and a missing one is 10.
            // Positions pass through as given.
            page.lines.append({number(map, "x", 0), number(map, "y", 0),
                               qBound(1.0, number(map, "size", 10), 72.0),
                               map.value(QStringLiteral("text")).toString()});
        }
        pages.append(page);
    }
    const std::optional<QByteArray> pdf = writeTextPdf(pages);
    if (!pdf)
        return failure(QStringLiteral("The PDF could not be written"));
    // Base64 is pure ASCII, so the Latin-1 conversion loses nothing. Success is a string and
    // failure a map, which lets the script tell them apart.
    return QString::fromLatin1(pdf->toBase64());
}
} // namespace

// The names are the globals the script calls, so renaming one here means changing the script as
// well.
JavascriptNativeFunctions recogniserFunctions()
{
    return {
        {QStringLiteral("nativeFindDates"), findDates},
        {QStringLiteral("nativeFindIbans"), findIbans},
        {QStringLiteral("nativeValidateIban"), validateIban},
    };
}

// Both functions report failure as a map with "error", so the script has to test for that key
// before it uses an answer.
JavascriptNativeFunctions eInvoiceFunctions()
{
    return {
        {QStringLiteral("nativeInvoiceXml"), invoiceXml},
        {QStringLiteral("nativeTextPdf"), textPdf},
    };
}
