#pragma once

#include "Javascript/javascript-api.h"

#include <QSet>
#include <QVariantMap>
#include <optional>

// The native side of the sample-data script ("dump03"): invents the contents of a sample
// library. A synchronous call on the caller's thread.
class JavascriptFakeAPI : public JavascriptApi
{
public:
    JavascriptFakeAPI();

    const QString methodName = QStringLiteral("hostSyncCreateFakeContent");

    // The script's object, whose "items" are the invented records; each record that stands
    // for a document carries its rendered PDF under "pdf".
    std::optional<QVariantMap> createFakeContent(int count, const QString &currency,
                                                 const QSet<double> &taxRates);
};
