/*
 * Helpers that build template elements and turn them into plain strings, so that tests can compare
 * whole templates and get readable failures. Tokens are made with token(), travel inside a
 * QVariant and come back as text through elementText.
 */
#pragma once

#include "Platform/Foundation/decimal.h"
#include "Settings/Library/Token/qk-token.h"
#include "support/decimal-literal.h"
#include "support/locale-scope.h"

#include <QLocale>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>

namespace tokentest {

// A template element as text, to compare templates: a literal as itself, a token by class,
// title, key and option.
inline QString elementText(const QVariant &element)
{
    // The exact type decides. Anything else goes through toString(), so a number 42 and a literal
    // "42" look alike here.
    if (element.metaType() == QMetaType::fromType<QKTokenPtr>()) {
        const QKTokenPtr token = element.value<QKTokenPtr>();
        return QStringLiteral("%1(%2|%3|%4)")
            .arg(token->className(), token->title(), token->key(),
                 token->option().value_or(QStringLiteral("<none>")));
    }
    return element.toString();
}

inline QStringList elementTexts(const QVariant &elements)
{
    // toList() of an invalid value is empty, so a failed decode shows up as an empty list in the
    // comparison.
    QStringList texts;
    for (const QVariant &element : elements.toList())
        texts.append(elementText(element));
    return texts;
}

inline QVariant token(QKToken::Kind kind, const QString &title, const QString &key,
                      const std::optional<QString> &option = std::nullopt)
{
    return QVariant::fromValue(QKToken::make(kind, title, key, option));
}

inline QVariant amount(const char *text)
{
    return testsupport::decimalValue(text);
}

using testsupport::LocaleScope;

} // namespace tokentest
