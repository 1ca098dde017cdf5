#pragma once

#include "Platform/Foundation/value-transformer.h"

// A date as one text with its date and time, both short, in the user's locale; nothing for
// anything that is no date. One way only.
class VqDateTimeTransformer : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
