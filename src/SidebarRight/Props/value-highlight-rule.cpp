/*
 * Chooses a background colour from the user info by one of two fallback rules. They differ when
 * the field's own colour is missing: one goes on to the default colour, the other does not.
 */
#include "SidebarRight/Props/value-highlight-rule.h"

namespace {

std::optional<QColor> colorAt(const QVariantMap &userInfo, const QString &key)
{
    // A missing key gives an invalid QVariant, which fails the same type test as a value of
    // another type.
    const QVariant value = userInfo.value(key);
    if (value.typeId() != QMetaType::QColor || !value.value<QColor>().isValid())
        return std::nullopt;
    return value.value<QColor>();
}

} // namespace

std::optional<QColor> vqValueHighlightColor(const QVariantMap &userInfo, const QString &fieldName,
                                            ValueHighlightRule rule)
{
    if (userInfo.isEmpty())
        return std::nullopt;
    const bool ours = userInfo.value(QStringLiteral("name")).toString() == fieldName;
    const QString color = QStringLiteral("color");
    const QString defaultColor = QStringLiteral("defaultColor");
    switch (rule) {
    case ValueHighlightRule::keepWithoutDefault:
        if (ours) {
            if (auto found = colorAt(userInfo, color))
                return found;
        }
        return colorAt(userInfo, defaultColor);
    case ValueHighlightRule::clearWithoutValue:
        // Having no colour becomes an invalid QColor here, which tells the caller to clear instead
        // of keep.
        return colorAt(userInfo, ours ? color : defaultColor).value_or(QColor());
    }
    return std::nullopt;
}
