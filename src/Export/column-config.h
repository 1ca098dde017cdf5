#pragma once

#include "Platform/Foundation/decimal.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// One column of an export or a report: which document value it shows (id, the key of
// valuesFor()), under which title, whether it is shown, and the layout hints of the outputs.
struct ColumnConfig
{
    QString id;
    QString title;
    bool hidden = false;
    bool fixed = false; // the printed report gives it a constant width
    std::optional<int> col; // width factor of the spreadsheet (× 12 characters)
    std::optional<int> align; // text alignment of the printed report (2: right)
    std::optional<bool> sum; // the spreadsheet writes a total under it
    std::optional<bool> wrapped; // kept and saved; no output reads it

    bool operator==(const ColumnConfig &) const = default;

    // The saved form: "id", "title", "hidden", "fixed" always; "col", "align", "sum",
    // "wrapped" when present.
    QVariantMap dictionary() const;
    // None unless "id" and "title" are texts; a missing or mistyped Boolean reads as false, a
    // missing or mistyped optional field as absent.
    static std::optional<ColumnConfig> fromDictionary(const QVariant &value);
};

// The id of a tax rate's column: "tax" and the rate's decimal text ("tax19", "tax7.7").
QString taxRateColumnId(const platform::Decimal &rate);

// The default columns: 19 fixed ones, then one per rate in the given order. Titles are
// localised with their English text as key; "%@" becomes the currency code.
QList<ColumnConfig> defaultColumns(const QString &currencyCode,
                                   const QList<platform::Decimal> &taxRates);

// A saved list merged into the defaults: the saved entries that read as columns and name a
// default column, in their order, with their title and visibility and the default's layout
// fields; then every default column the saved list did not name, in the defaults' order. No
// saved list gives the defaults.
QList<ColumnConfig> mergeSavedColumns(const QList<ColumnConfig> &defaults,
                                      const std::optional<QVariantList> &saved);

// The columns in their saved form.
QVariantList columnDictionaries(const QList<ColumnConfig> &columns);

// A stored list as the saved form: the list when the value is a list, else none.
std::optional<QVariantList> savedColumnList(const QVariant &stored);
