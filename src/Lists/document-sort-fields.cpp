/*
 * Translates between sort commands, sort keys and the way a key's values are compared, all from
 * one table. Lookups by field pass through normalized first, so an empty or older stored key finds
 * the same entry as the current one; lookups by command match exactly.
 */
#include "Lists/document-sort-fields.h"

#include <QStringList>
#include <array>
#include <utility>

namespace {

struct SortField
{
    QStringView command;
    QStringView field;
    bool localized;
};

// Each command and each field occurs once, so the first match in either direction is the only one.
constexpr std::array sortFields {
    SortField {u"doSortByDate:", u"date", false},
    SortField {u"doSortByPaymentDate:", u"paymentDate", false},
    SortField {u"doSortByGross:", u"gross", false},
    SortField {u"doSortByCurrency:", u"currencyCode", true},
    SortField {u"doSortByProvider:", u"vqContact.title", true},
    SortField {u"doSortByCategory:", u"vqCategory.title", true},
    SortField {u"doSortByUpdated:", u"dateUpdated", false},
};

// Keys written by earlier versions, read as the field they meant.
constexpr std::array<std::pair<QStringView, QStringView>, 2> storedAliases {{
    {u"vqContactTitle", u"vqContact.title"},
    {u"vqCategoryTitle", u"vqCategory.title"},
}};

} // namespace

namespace QKDocumentSortFields {

std::optional<QString> fieldForCommand(const QString &command)
{
    for (const SortField &entry : sortFields) {
        if (entry.command == command)
            return entry.field.toString();
    }
    return std::nullopt;
}

std::optional<QString> commandForField(const QString &field)
{
    // "vqContactTitle" becomes "vqContact.title" here and so finds "doSortByProvider:".
    const QString key = normalized(field);
    for (const SortField &entry : sortFields) {
        if (entry.field == key)
            return entry.command.toString();
    }
    return std::nullopt;
}

QString normalized(const QString &field)
{
    if (field.isEmpty())
        return date;
    for (const auto &[stored, key] : storedAliases) {
        if (stored == field)
            return key.toString();
    }
    // An unknown field comes back unchanged; commandForField then finds no command for it and
    // comparesLocalized answers false.
    return field;
}

bool comparesLocalized(const QString &field)
{
    const QString key = normalized(field);
    for (const SortField &entry : sortFields) {
        if (entry.field == key)
            return entry.localized;
    }
    return false;
}

} // namespace QKDocumentSortFields
