#pragma once

#include "Platform/Foundation/decimal.h"

// One tax amount of a document and its rate in per cent, as listed from the document's tax
// details (DocumentSchema::vqTaxDetailsList).
struct TaxDetail
{
    double percent = 0;
    platform::Decimal amount;
};
