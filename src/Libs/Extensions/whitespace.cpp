/*
 * Delegates word splitting to the platform's text helpers; removal joins the words with nothing.
 */
#include "Libs/Extensions/whitespace.h"

#include "Platform/Foundation/qeb-text.h"

QString vqCollapsedWhitespace(const QString &text)
{
    return platform::collapsedWhitespace(text);
}

QString vqRemovedWhitespace(const QString &text)
{
    return platform::whitespaceSeparatedWords(text).join(QString());
}
