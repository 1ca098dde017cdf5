#pragma once

#include "Javascript/javascript-api.h"

#include <QList>
#include <QVariantMap>
#include <optional>

// The native side of the sample-data script ("dump03"): invents the contents of a sample
// library. A synchronous call on the caller's thread.
class JavascriptFakeAPI : public JavascriptApi
{
public:
    JavascriptFakeAPI();

    const QString methodName = QStringLiteral("hostSyncCreateFakeContent");

    // The script's object, whose "items" are the invented records and whose "pdf" list holds
    // one invoice per document, from which its PDF is rendered. The rates reach the script in
    // their order.
    std::optional<QVariantMap> createFakeContent(int count, const QString &currency,
                                                 const QList<double> &taxRates);
};
