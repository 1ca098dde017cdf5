/*
 * Turns documents and a saved column list into a print section that is ready to lay out, and loads
 * and stores the options that shape it. Each document's values come from the export's column
 * helper and are turned into cell text here, while the sums are taken from the untouched values
 * beside them. The finished rows, header and columns share the column ids as keys, which is how a
 * cell finds its value. A separate query supplies the documents for a report on the whole library.
 */
#include "Export/qk-report-section.h"

#include "Cocoa/qk-transformers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Export/columns-config-export-helper.h"
#include "Export/qk-print-document-section-default.h"
#include "Export/sf-print-paper.h"
#include "Library/qk-folvara-library.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFontInfo>

using platform::Decimal;

namespace {

// In points. Columns not saved as fixed get width 0 and share the remaining space.
constexpr double fixedColumnWidth = 70;

// The text of a value in a report cell: amounts with two decimals, exchange rates with five,
// dates short; none when the transformer gives no text. Other values stay as they are.
std::optional<QVariant> cellValue(const QString &key, const QVariant &given)
{
    QVariant value = given;
    // The column values give the rate as its decimal text.
    if (key == QLatin1String("exchangeRate") && value.typeId() == QMetaType::QString) {
        // Text that does not parse as a number stays a string and is shown unchanged.
        if (const auto rate = Decimal::fromString(value.toString()))
            value = QVariant::fromValue(*rate);
    }
    QVariant text;
    // For example, an amount of 0.125 is shown as 0.13, where the pattern alone would give 0.12.
    if (value.typeId() == qMetaTypeId<Decimal>()) {
        // Amounts rounded half away from zero first, as every exported amount (the display
        // pattern alone would round halves to even).
        text = key == QLatin1String("exchangeRate")
            ? vqTransformedValue<QKExchangeTransformer>(value)
            : vqTransformedValue<QKAmountTransformer>(
                QVariant::fromValue(platform::twoDigits(value.value<Decimal>())));
    } else if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        text = vqTransformedValue<QKShortDateTransformer>(value);
    } else {
        // Plain text, and an invalid value too, passes through without a transformer.
        return value;
    }
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    return text;
}

// Expects a sum built from amounts already rounded to two decimals, so it does no rounding of its
// own. Gives an empty string when the transformer returns no text.
QString amountText(const Decimal &sum)
{
    const QVariant text = vqTransformedValue<QKAmountTransformer>(QVariant::fromValue(sum));
    return text.typeId() == QMetaType::QString ? text.toString() : QString();
}

} // namespace

// A title that was never set loads as an empty string, which the section treats as no title; save
// hands that empty string back to the settings.
ReportOptions ReportOptions::load(const LocalSchema &settings)
{
    ReportOptions options;
    options.titleString = settings.lReportTitle().value_or(QString());
    options.showSign = settings.lReportSign();
    options.showSum = settings.lReportSum();
    options.showLandscape = settings.lReportLandscape();
    options.attach = settings.lReportAttach();
    options.attachFormatted = settings.lReportAttachFormatted();
    return options;
}

void ReportOptions::save(LocalSchema &settings) const
{
    settings.setLReportTitle(titleString);
    settings.setLReportSum(showSum);
    settings.setLReportLandscape(showLandscape);
    settings.setLReportSign(showSign);
    settings.setLReportAttach(attach);
    settings.setLReportAttachFormatted(attachFormatted);
}

QFont reportBaseFont()
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPointSizeF(8);
    // QFontInfo names the family actually picked, which may differ from the one asked for. The
    // fallback is taken only if the font database does not list the family either.
    if (QFontInfo(font).family().compare(QLatin1String("Helvetica Neue"), Qt::CaseInsensitive) != 0
        && !QFontDatabase::hasFamily(QStringLiteral("Helvetica Neue"))) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // The system font replaced the whole object, so the size has to be set again.
        font.setPointSizeF(8);
    }
    return font;
}

std::shared_ptr<QKPrintDocumentSectionDefault>
buildReportSection(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                   const QVariantList &columnDictionaries, const ReportOptions &options,
                   const QFont &baseFont, const SFPrintPaper &paper)
{
    // The "type" entry marks this dictionary as the header row, which the section leaves unshaded.
    QVariantMap header {{QStringLiteral("type"), QStringLiteral("header")}};
    QList<SFPrintColumn> columns;
    for (const QVariant &entry : columnDictionaries) {
        const QVariantMap column = entry.toMap();
        const QVariant id = column.value(QStringLiteral("id"));
        // Skipped columns add neither a title nor a print column, so header and columns stay in
        // step.
        if (column.value(QStringLiteral("hidden")).toBool() || id.typeId() != QMetaType::QString)
            continue;
        const QString identifier = id.toString();
        // If an id occurs twice, the later entry decides: its title replaces the earlier one, or
        // removes it when it has none.
        if (column.contains(QStringLiteral("title")))
            header.insert(identifier, column.value(QStringLiteral("title")));
        else
            header.remove(identifier);
        SFPrintColumn printColumn = SFPrintColumn::columnWithIdentifier(identifier);
        printColumn.font = baseFont;
        printColumn.textColor = Qt::black;
        printColumn.width = column.value(QStringLiteral("fixed")).toBool() ? fixedColumnWidth : 0;
        // The saved alignment is the platform's: 0 left, 1 centre, 2 right.
        switch (column.value(QStringLiteral("align")).toInt()) {
        case 1:
            printColumn.textAlignment = Qt::AlignHCenter;
            break;
        case 2:
            printColumn.textAlignment = Qt::AlignRight;
            break;
        // A missing or unknown alignment also ends up here, as a missing value reads as 0.
        default:
            printColumn.textAlignment = Qt::AlignLeft;
        }
        columns.append(printColumn);
    }

    QList<QVariantMap> rows;
    // One place more than the documents, for the sum row.
    rows.reserve(qsizetype(documents.size()) + 1);
    Decimal tax, net, amount;
    for (const auto &document : documents) {
        // Null documents give no row and add nothing to the sums.
        if (!document)
            continue;
        const QVariantMap values
            = ColumnsConfigExportHelper::valuesFor(*document, options.showSign);
        QVariantMap row;
        // Values of hidden columns are stored as well; they do no harm, since a cell is looked up
        // by its column's identifier. A value without text is left out of the row altogether.
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (const auto value = cellValue(it.key(), it.value()))
                row.insert(it.key(), *value);
        }
        rows.append(row);
        if (options.showSum) {
            // The sums add up the rows' own values, rounded as shown: with the rows' sign, or
            // without it when the rows show none.
            const auto add = [&values](Decimal &sum, const QString &key) {
                // Reads the original values, not the row, whose amounts are text by now. A missing
                // or non-decimal value adds nothing. Each amount is rounded before it is added:
                // two of 10.005 show as 10.01 each and sum to 20.02, where rounding only the total
                // would give 20.01.
                const QVariant value = values.value(key);
                if (value.typeId() == qMetaTypeId<Decimal>())
                    sum = sum + platform::twoDigits(value.value<Decimal>());
            };
            add(tax, QStringLiteral("taxNorm"));
            add(net, QStringLiteral("netNorm"));
            add(amount, QStringLiteral("amount"));
        }
    }
    if (options.showSum) {
        // Comes last, and is added even when there are no documents. The amounts are already text
        // because this row does not pass through cellValue. A sum appears only if its column is
        // visible.
        rows.append(QVariantMap {{QStringLiteral("summary"), true},
                                 {QStringLiteral("taxNorm"), amountText(tax)},
                                 {QStringLiteral("netNorm"), amountText(net)},
                                 {QStringLiteral("amount"), amountText(amount)}});
    }

    auto section = std::make_shared<QKPrintDocumentSectionDefault>();
    section->baseFont = baseFont;
    section->titleString = options.titleString;
    section->headers = header;
    section->values = rows;
    section->setColumnMargins(SFPrintMargins::margins(5));
    section->setColumns(columns);
    section->pageMargins = SFPrintMargins::marginsWithTop(20, 20, 40, 40);
    // Only the page size changes with the orientation; the margins are the same for both.
    section->pageSize = options.showLandscape ? paper.landscapeSize() : paper.size();
    return section;
}

std::vector<std::shared_ptr<DocumentSchema>>
reportDocumentsOfLibrary(const QKFolvaraLibrary &library)
{
    const auto moc = library.mainContext();
    if (!moc)
        return {};
    platform::FetchRequest request(QStringLiteral("DocumentSchema"));
    request.setPredicate(platform::Predicate::fromFormat(
        u"(deleted_ <> TRUE AND archived <> TRUE) AND busy <> TRUE"));
    std::vector<std::shared_ptr<DocumentSchema>> documents;
    for (const auto &record : moc->fetch(request)) {
        // A record that is not a DocumentSchema is dropped, so the result holds no null pointers.
        if (auto document = std::dynamic_pointer_cast<DocumentSchema>(record))
            documents.push_back(std::move(document));
    }
    return documents;
}
