/*
 * Overrides two recogniser settings with public fields, and hands one such object to the service
 * override held by a scope struct.
 */
#pragma once

#include "Import/Analyze/recognising-transformer-services.h"
#include "support/service-override.h"

// The real recognisers with a library's settings pinned by the test.
class PinnedTransformerServices : public RecognisingTransformerServices
{
public:
    QString defaultCurrency() const override { return currency; }
    bool dateMonthFirst() const override { return monthFirst; }

    QString currency = QStringLiteral("EUR");
    bool monthFirst = false;
};

struct PinnedTransformerScope
{
    // Declared before the override, which is built from this pointer: members initialise in
    // declaration order.
    std::shared_ptr<PinnedTransformerServices> services
        = std::make_shared<PinnedTransformerServices>();
    testsupport::ServiceOverride<TransformerServices> override {transformerServices(), services};
};
