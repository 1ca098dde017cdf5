#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// Base64 texts in library files (salts, sealed test values, checksums), which are written
// without "=" and read whether they use the standard or the URL-safe alphabet.

// Standard base64 (RFC 4648 alphabet with "+" and "/"), no line breaks, every "=" removed.
QString vqBase64TextWithoutPadding(QByteArrayView bytes);

// The bytes of a base64 text in either alphabet ("-" read as "+", "_" as "/"), with or without
// its "=" padding. Strict: any other character, a blank or a line break included, and a length
// that no padding can complete give nothing.
std::optional<QByteArray> vqBase64DecodeTolerant(QStringView text);
