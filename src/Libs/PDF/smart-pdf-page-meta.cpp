/*
 * Gives each new page record its own id, and reads the original page's text and rotation only
 * while fresh.
 */
#include "Libs/PDF/smart-pdf-page-meta.h"

#include <QUuid>

SmartPDFPageMeta::SmartPDFPageMeta()
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{ }

void SmartPDFPageMeta::settle()
{
    if (fresh && originalPage) {
        originalPageHasText = !originalPage->string().trimmed().isEmpty();
        originalPageRotation = originalPage->rotation();
    }
    fresh = false;
}
