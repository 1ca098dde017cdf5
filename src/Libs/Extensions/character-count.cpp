/*
 * Steps through the text's grapheme boundaries until the finder answers -1; an empty text gives 0.
 */
#include "Libs/Extensions/character-count.h"

#include <QTextBoundaryFinder>

qsizetype vqCharacterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}
