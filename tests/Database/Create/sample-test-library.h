#pragma once

#include "Database/Create/default-records.h"
#include "Database/Create/sample-library.h"
#include "Database/Create/state-create.h"
#include "Libs/Extensions/json-reader.h"
#include "support/test-environment.h"

#include <QFile>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace sampletest {

constexpr int documentCount = 5;

inline QString samplePlace()
{
    return testenv::makeTempFolder(QStringLiteral("sample"))
        + QStringLiteral("/Sample.folvara-space");
}

// A sample library of documentCount documents at `folder`, as the dialog's answer makes it.
inline bool generate(const QString &folder, const std::optional<QString> &password = std::nullopt)
{
    const StateCreate state;
    return generateFakeData(QUrl::fromLocalFile(folder), QStringLiteral("EUR"), {19, 7},
                            newLibraryDefaultRecords(state), documentCount, password);
}

// The JSON of the folder's "fake.json"; empty when there is none.
inline QVariantMap fakeFile(const QString &folder)
{
    QFile file(folder + QLatin1Char('/') + fakeFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return vqJSONParse(file.readAll()).toMap();
}

} // namespace sampletest
