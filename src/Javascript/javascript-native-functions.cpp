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

QVariant null()
{
    return QVariant::fromValue(nullptr);
}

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
    if (*size > limit)
        return QStringLiteral("The file of %1 bytes is larger than the %2 MB that are read")
            .arg(*size)
            .arg(limit / (1024 * 1024));
    return DataRegistry::shared().chunkBytes(*id, 0, *size).value_or(QByteArray());
}

QVariant findDates(const platform::JSArguments &arguments)
{
    const std::optional<QString> text = textArgument(arguments, 0);
    if (!text)
        return null();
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
                                                if (!QKReceiptParserBank::validateIBAN(iban))
                                                    return;
                                                QVariantMap entry = range(at);
                                                entry.insert(QStringLiteral("iban"), iban);
                                                found.append(entry);
                                            });
    return found;
}

QVariant validateIban(const platform::JSArguments &arguments)
{
    const std::optional<QString> text = textArgument(arguments, 0);
    return text && QKReceiptParserBank::validateIBAN(*text);
}

bool isInvoiceRoot(const QVariantMap &root)
{
    static const QStringList names {QStringLiteral("CrossIndustryInvoice"),
                                    QStringLiteral("CrossIndustryDocument"),
                                    QStringLiteral("Invoice"), QStringLiteral("CreditNote")};
    return names.contains(root.value(QStringLiteral("name")).toString());
}

// Whether the bytes start, after a byte order mark and white space, with markup.
bool looksLikeXml(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(256);
    const QByteArray text = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    return text.trimmed().startsWith('<');
}

QVariant invoiceFromPdf(const QByteArray &pdf)
{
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
            lastReason = QStringLiteral("The PDF's XML attachment is refused: ") + *reason;
            continue;
        }
        if (!isInvoiceRoot(std::get<QVariantMap>(tree)))
            continue;
        return QVariantMap {{QStringLiteral("root"), std::get<QVariantMap>(tree)},
                            {QStringLiteral("name"), file.name},
                            {QStringLiteral("form"), QStringLiteral("pdf")}};
    }
    if (lastReason)
        return failure(*lastReason);
    return QVariantMap {
        {QStringLiteral("none"), QStringLiteral("The PDF carries no e-invoice XML")}};
}

QVariant invoiceXml(const platform::JSArguments &arguments)
{
    const auto bytes = registeredBytes(arguments, maxPdfBytes);
    if (const auto *reason = std::get_if<QString>(&bytes))
        return failure(*reason);
    const QByteArray &data = std::get<QByteArray>(bytes);
    if (!looksLikeXml(data))
        return invoiceFromPdf(data);
    const std::variant<QVariantMap, QString> tree = readXmlTree(data);
    if (const auto *reason = std::get_if<QString>(&tree))
        return failure(*reason);
    return QVariantMap {{QStringLiteral("root"), std::get<QVariantMap>(tree)},
                        {QStringLiteral("form"), QStringLiteral("xml")}};
}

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
    for (const QVariant &pageValue : arguments[0].value.toList()) {
        TextPdfPage page;
        for (const QVariant &lineValue :
             pageValue.toMap().value(QStringLiteral("lines")).toList()) {
            const QVariantMap map = lineValue.toMap();
            page.lines.append({number(map, "x", 0), number(map, "y", 0),
                               qBound(1.0, number(map, "size", 10), 72.0),
                               map.value(QStringLiteral("text")).toString()});
        }
        pages.append(page);
    }
    const std::optional<QByteArray> pdf = writeTextPdf(pages);
    if (!pdf)
        return failure(QStringLiteral("The PDF could not be written"));
    return QString::fromLatin1(pdf->toBase64());
}
} // namespace

JavascriptNativeFunctions recogniserFunctions()
{
    return {
        {QStringLiteral("nativeFindDates"), findDates},
        {QStringLiteral("nativeFindIbans"), findIbans},
        {QStringLiteral("nativeValidateIban"), validateIban},
    };
}

JavascriptNativeFunctions eInvoiceFunctions()
{
    return {
        {QStringLiteral("nativeInvoiceXml"), invoiceXml},
        {QStringLiteral("nativeTextPdf"), textPdf},
    };
}
