#pragma once

#include <QColor>
#include <QString>
#include <optional>

// A colour from hexadecimal text as layouts write it: white space around it and one leading
// "#" are ignored, three digits stand for six ("f80" is "ff8800"), letters in either case.
// None for anything else: another length or a character that is not a hexadecimal digit.
std::optional<QColor> vqColorFromHexString(const QString &text, qreal alpha = 1.0);
