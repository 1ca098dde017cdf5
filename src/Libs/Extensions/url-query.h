#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

// The query items of a URL by name, read in order: an item with a value sets its name (a later
// one replaces an earlier one), an item without "=" removes its name. Names and values are
// percent-decoded; "+" stays "+". Empty without a query.
QMap<QString, QString> vqQueryParameters(const QUrl &url);
