/*
 * Turns a value into text by the first form that fits, then shortens that text by whole graphemes.
 */
#include "Libs/Extensions/short-description.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextBoundaryFinder>

namespace {
constexpr int maxCharacters = 80;

QString description(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("nil");
    // Lists are kept out because a QStringList with one element also converts to a string and
    // would lose its brackets.
    if (value.canConvert<QString>() && value.typeId() != QMetaType::QVariantList
        && value.typeId() != QMetaType::QStringList)
        return value.toString();
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    QString text;
    QDebug(&text).noquote().nospace() << value;
    return text;
}
} // namespace

QString vqShortDescription(const QVariant &value)
{
    const QString text = description(value);
    if (text.size() <= maxCharacters)
        return text; // a grapheme is at least one UTF-16 unit
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        // Text that ends at the 80th boundary stays whole; with 81 graphemes, 80 remain and "..."
        // follows.
        if (++count == maxCharacters) {
            const qsizetype end = graphemes.position();
            return end < text.size() ? text.left(end) + QStringLiteral("...") : text;
        }
    }
    // Reached when many UTF-16 units form few graphemes: 50 surrogate pairs are 100 units but at
    // most 50 graphemes.
    return text;
}
