#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The UTF-8 text of a payment resource of the main bundle (the SEPA templates, "qrcode.js");
// nothing when it is missing, unreadable or not UTF-8.
std::optional<QString> bankResourceText(QStringView name, QStringView extension);
