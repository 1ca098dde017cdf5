#pragma once

#include <QStringList>

// The currency codes a new library can be given (ISO 4217, current and withdrawn, and a few
// crypto-currencies), in alphabetical order. The library document offers the same list.
const QStringList &currencyCodes();
