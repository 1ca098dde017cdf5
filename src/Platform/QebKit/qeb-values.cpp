/*
 * Reduces a QVariant to a truth value, choosing the rule by the stored type: texts by their words,
 * containers by their size, and the rest as numbers where they convert.
 */
#include "Platform/QebKit/qeb-values.h"

#include <QString>

namespace platform {

bool isTrue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Trimmed first, so " No " is false. Texts are compared as words and not as numbers: "0"
        // is false but "0.0" is true.
        const QString text = value.toString().trimmed();
        static const QLatin1String falseWords[] = {QLatin1String("0"), QLatin1String("false"),
                                                   QLatin1String("no"), QLatin1String("off")};
        if (text.isEmpty())
            return false;
        for (const QLatin1String word : falseWords) {
            if (text.compare(word, Qt::CaseInsensitive) == 0)
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return !value.toHash().isEmpty();
    default:
        break;
    }
    bool ok = false;
    // Covers the integer and floating-point types in one test; types that do not convert to a
    // number go on to toBool().
    const double number = value.toDouble(&ok);
    if (ok)
        return number != 0.0;
    return value.toBool();
}

} // namespace platform
