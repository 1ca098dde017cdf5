/*
 * Derives the height of the gross row from the currency, and an exchange rate from the two amounts
 * of the document.
 */
#include "SidebarRight/Props/gross-field-rules.h"

#include "Database/Schema/document-schema.h"

namespace grossfield {

int rowHeight(const DocumentSchema &document)
{
    return document.vqIsDefaultCurrency() ? libraryCurrencyHeight : foreignCurrencyHeight;
}

bool setRateFromTypedAmount(DocumentSchema &document)
{
    // Every other edit of a locked document is refused; this one is no exception.
    if (document.vqIsLocked())
        return false;
    const std::optional<platform::Decimal> gross = document.gross();
    const std::optional<platform::Decimal> amount = document.amount();
    if (!gross || !amount || gross->isNaN() || amount->isNaN())
        return false;
    const platform::Decimal zero = platform::Decimal::zero();
    // Gross is the divisor below, so zero has to be ruled out first; negative values are refused
    // as well.
    if (!(*gross > zero) || !(*amount > zero))
        return false;
    document.setExchangeRateDate(std::nullopt);
    // A gross of 100 with an amount of 92 gives the rate 0.92.
    document.setExchangeRate(*amount / *gross);
    return true;
}

} // namespace grossfield
