#pragma once

#include <QString>

// The currency code of the user's locale; "USD" when the locale has none.
QString vqLocaleCurrencyCode();

// An amount with its currency code: the code, a no-break space and the amount as the locale
// writes it ("EUR 1,234.50", "EUR 1.234,50"), as a document's own display texts write it. This
// is the one form of money beside its currency in lists, panels, summaries and the web views,
// whose codes never leave in doubt which dollar is meant. `amountText` is the amount formatter's
// text; a sign before its digits goes in front of the whole. The empty text for an empty amount.
QString vqMoneyText(const QString &amountText, const QString &currencyCode);
