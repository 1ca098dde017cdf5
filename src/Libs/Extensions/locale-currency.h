#pragma once

#include <QString>

// The currency code of the user's locale; "USD" when the locale has none.
QString vqLocaleCurrencyCode();
