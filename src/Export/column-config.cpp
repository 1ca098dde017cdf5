/*
 * Builds the default column list, converts columns to and from their saved maps, and combines a
 * saved list with the defaults. A stored value passes through savedColumnList() and then
 * mergeSavedColumns(), which reads each entry with fromDictionary(). On the way back,
 * columnDictionaries() writes each column with dictionary(). The column id links a saved entry to
 * its default, so an id that changes loses the title and visibility saved under it.
 */
#include "Export/column-config.h"

#include "Libs/Extensions/localization.h"

#include <QSet>

namespace {

// The type is tested first because QVariant would also convert texts and numbers to a Boolean. A
// missing key gives an invalid variant and so also ends as none.
std::optional<bool> boolValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<int> intValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toInt();
    case QMetaType::Double: {
        // JSON numbers read back as doubles; only whole ones are widths and alignments.
        const double number = value.toDouble();
        // The round trip through int finds fractions: 3.0 becomes 3 and compares equal, while 3.5
        // becomes 3, differs and is rejected.
        if (number == double(int(number)))
            return int(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A row of the table below. The title is the English localisation key, in which "%@" stands for
// the currency code; an empty optional means that the column carries no such hint.
struct DefaultColumn
{
    const char *id;
    const char *title;
    bool hidden;
    bool fixed;
    std::optional<int> col;
    std::optional<int> align;
    std::optional<bool> sum;
    std::optional<bool> wrapped;
};

constexpr int right = 2;
// The row order is the default column order. Each id must equal a key that the export helper can
// read, otherwise the column has no value to show.
const DefaultColumn defaultTable[] = {
    {"id", "ID", true, false, {}, {}, {}, {}},
    {"reference", "Reference", true, true, {}, {}, {}, {}},
    {"date", "Date", false, true, {}, {}, {}, {}},
    {"paid", "Paid", true, true, {}, {}, {}, {}},
    {"provider", "Contact", false, false, 3, {}, {}, {}},
    {"category", "Category", false, false, 3, {}, {}, {}},
    {"tags", "Tags", false, false, 3, {}, {}, {}},
    {"title", "Title", true, false, 3, {}, {}, {}},
    {"filename", "Export File Name", true, false, 3, {}, {}, {}},
    {"note", "Note", false, false, 3, {}, {}, true},
    // A document in another currency shows its own amount and currency beside the converted
    // columns (empty where no conversion exists).
    {"currency", "Currency", false, true, {}, {}, {}, {}},
    {"tax", "Tax", true, true, {}, right, true, {}},
    // Not summed: the documents' own amounts may be in several currencies.
    {"gross", "Amount", false, true, {}, right, {}, {}},
    {"taxNorm", "Tax in %@", false, true, {}, right, true, {}},
    {"netNorm", "Net in %@", false, true, {}, right, true, {}},
    {"amount", "Amount in %@", false, true, {}, right, true, {}},
    {"exchangeRate", "Exchange Rate", true, true, {}, right, {}, {}},
    {"exchangeRateDate", "Exchange Rate Date", true, true, {}, {}, {}, {}},
    {"credit", "Document Type", true, false, 3, {}, {}, {}},
};

} // namespace

QVariantMap ColumnConfig::dictionary() const
{
    QVariantMap map {{QStringLiteral("id"), id},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("hidden"), hidden},
                     {QStringLiteral("fixed"), fixed}};
    // Absent fields are left out rather than written as zero or false, so fromDictionary()
    // restores them as absent.
    if (col)
        map.insert(QStringLiteral("col"), *col);
    if (align)
        map.insert(QStringLiteral("align"), *align);
    if (sum)
        map.insert(QStringLiteral("sum"), *sum);
    if (wrapped)
        map.insert(QStringLiteral("wrapped"), *wrapped);
    return map;
}

std::optional<ColumnConfig> ColumnConfig::fromDictionary(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    const QVariant title = map.value(QStringLiteral("title"));
    // Without an id the entry could not be matched to a default, and without a title it would have
    // no heading, so either one missing rejects the whole entry. The fields below fall back one by
    // one instead.
    if (id.typeId() != QMetaType::QString || title.typeId() != QMetaType::QString)
        return std::nullopt;
    ColumnConfig column;
    column.id = id.toString();
    column.title = title.toString();
    column.hidden = boolValue(map, QStringLiteral("hidden")).value_or(false);
    column.fixed = boolValue(map, QStringLiteral("fixed")).value_or(false);
    column.col = intValue(map, QStringLiteral("col"));
    column.align = intValue(map, QStringLiteral("align"));
    column.sum = boolValue(map, QStringLiteral("sum"));
    column.wrapped = boolValue(map, QStringLiteral("wrapped"));
    return column;
}

// The defaults and the export helper both take the key from here, which keeps a rate column and
// its value under the same id.
QString taxRateColumnId(const platform::Decimal &rate)
{
    return QStringLiteral("tax") + rate.toString();
}

QList<ColumnConfig> defaultColumns(const QString &currencyCode,
                                   const QList<platform::Decimal> &taxRates)
{
    QList<ColumnConfig> columns;
    for (const DefaultColumn &entry : defaultTable) {
        ColumnConfig column;
        column.id = QString::fromLatin1(entry.id);
        // The code is put in after the translation, so each language can place it where it needs
        // to: "Tax in %@" with EUR gives "Tax in EUR". Titles without the placeholder stay as they
        // are.
        column.title = vqLocalized(QString::fromLatin1(entry.title))
                           .replace(QStringLiteral("%@"), currencyCode);
        column.hidden = entry.hidden;
        column.fixed = entry.fixed;
        column.col = entry.col;
        column.align = entry.align;
        column.sum = entry.sum;
        column.wrapped = entry.wrapped;
        columns.append(column);
    }
    const QString rateTitle = vqLocalized(QStringLiteral("Tax %@%%"));
    for (const platform::Decimal &rate : taxRates) {
        ColumnConfig column;
        column.id = taxRateColumnId(rate);
        // replace() changes the string in place, so each rate works on its own copy of the title.
        // For the rate 19, "Tax %@%%" becomes "Tax 19%%" and then "Tax 19%".
        column.title = QString(rateTitle)
                           .replace(QStringLiteral("%@"), rate.toString())
                           .replace(QStringLiteral("%%"), QStringLiteral("%"));
        // The hidden flag keeps its default of false, so a rate's column is shown until the user
        // hides it.
        column.fixed = true;
        column.align = right;
        column.sum = true;
        columns.append(column);
    }
    return columns;
}

QList<ColumnConfig> mergeSavedColumns(const QList<ColumnConfig> &defaults,
                                      const std::optional<QVariantList> &saved)
{
    if (!saved)
        return defaults;
    QList<ColumnConfig> result;
    QSet<QString> taken;
    // For defaults A, B, C and a saved list C, X, C, A the result is C, A, B: the unknown X and
    // the second C are skipped, and B follows at the end. A column for a tax rate that is no
    // longer in the defaults drops out the same way.
    for (const QVariant &entry : *saved) {
        const std::optional<ColumnConfig> stored = ColumnConfig::fromDictionary(entry);
        if (!stored || taken.contains(stored->id))
            continue;
        const auto found = std::find_if(defaults.cbegin(), defaults.cend(),
                                        [&](const ColumnConfig &c) { return c.id == stored->id; });
        if (found == defaults.cend())
            continue;
        // Copying the default first means that a saved width, alignment or sum flag is ignored,
        // and a changed default layout also reaches users with saved columns.
        ColumnConfig column = *found;
        column.title = stored->title;
        column.hidden = stored->hidden;
        result.append(column);
        taken.insert(column.id);
    }
    for (const ColumnConfig &column : defaults) {
        if (!taken.contains(column.id))
            result.append(column);
    }
    return result;
}

QVariantList columnDictionaries(const QList<ColumnConfig> &columns)
{
    QVariantList list;
    for (const ColumnConfig &column : columns)
        list.append(column.dictionary());
    return list;
}

std::optional<QVariantList> savedColumnList(const QVariant &stored)
{
    // An empty list passes as a list, and merging it gives the same columns as having none.
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return stored.toList();
}
