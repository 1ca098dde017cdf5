#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What the value transformers need from above their layer: the recognisers for what a person
// typed and two settings of the current library. The program installs the real ones at
// start-up. Without them no recogniser finds anything, every IBAN passes (nothing typed is
// thrown away for want of a check), dates read day first and the default currency is empty.
class TransformerServices
{
public:
    virtual ~TransformerServices() = default;
    // The first calendar day that the date recogniser finds in `text`.
    virtual std::optional<QDateTime> firstDateInText(const QString &text,
                                                     bool monthFirst) const = 0;
    // The currency code of the currency recogniser's first finding in `text`.
    virtual std::optional<QString> firstCurrencyCode(const QString &text,
                                                     const QString &defaultCurrency) const = 0;
    virtual bool validateIBAN(const QString &text) const = 0;
    // The current library's default currency code and its month-first date setting.
    virtual QString defaultCurrency() const = 0;
    virtual bool dateMonthFirst() const = 0;
};

platform::InstalledService<TransformerServices> &transformerServices();
