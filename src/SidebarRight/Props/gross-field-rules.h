#pragma once

class DocumentSchema;

// The rules of the gross amount field that hold without its widgets.
namespace grossfield {

// The row is one line taller for a foreign-currency document (or one without currency
// code), whose second line shows the amount converted into the library currency.
constexpr int libraryCurrencyHeight = 57;
constexpr int foreignCurrencyHeight = 83;
// The trailing part of the gross field that belongs to the currency menu laid over it.
constexpr int currencyButtonWidth = 48;

int rowHeight(const DocumentSchema &document);

// A converted amount typed by hand sets the rate: amount ÷ gross, and the rate no longer
// belongs to a date. Only when both are above zero, and never on a locked document. Answers
// whether the document changed.
bool setRateFromTypedAmount(DocumentSchema &document);

} // namespace grossfield
