#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>
#include <optional>

// How an info field's text background answers "vq_shouldUpdateValueHighlights", whose user
// info holds "name" (the kind of found value under the pointer), "color" and "defaultColor".
enum class ValueHighlightRule {
    // Date and title: the colour for its own name, else the default colour; a missing or
    // malformed default leaves the background as it is.
    keepWithoutDefault,
    // Gross: the key is chosen first ("color" for its name, else "defaultColor"); a missing
    // value clears the background.
    clearWithoutValue,
};

// The background to set: a colour, or an invalid QColor for none; nothing leaves the
// background unchanged (also for a notification without user info).
std::optional<QColor> vqValueHighlightColor(const QVariantMap &userInfo, const QString &fieldName,
                                            ValueHighlightRule rule);
