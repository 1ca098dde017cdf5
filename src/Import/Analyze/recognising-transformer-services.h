#pragma once

#include "Cocoa/qk-transformer-services.h"

// The transformers' services backed by the recognisers of document analysis: the date
// recogniser, the currency recogniser and the IBAN check. The library's two settings are left
// to a subclass (the program reads the current library, tests pin them).
class RecognisingTransformerServices : public TransformerServices
{
public:
    std::optional<QDateTime> firstDateInText(const QString &text, bool monthFirst) const override;
    std::optional<QString> firstCurrencyCode(const QString &text,
                                             const QString &defaultCurrency) const override;
    bool validateIBAN(const QString &text) const override;
};
