/*
 * Compares two texts by the ICU collation rules of the default Qt locale. compareLocalized takes
 * the calling thread's collator from collatorFor and hands both texts to ICU as UTF-16; when no
 * collator could be opened, it falls back to plain code point order.
 */
#include "Platform/Store/text-collation.h"

#include "Platform/Store/icu-text.h"
#include "Platform/Store/text-folding.h"

#include <QLocale>
#include <memory>
#include <unicode/ucol.h>

namespace platform {

namespace {

struct CollatorClose
{
    void operator()(UCollator *collator) const { ucol_close(collator); }
};
using CollatorPointer = std::unique_ptr<UCollator, CollatorClose>;

// ICU collators are not safe to share between threads while comparing; each thread keeps its
// own pair and remakes it when the default locale changed.
struct ThreadCollators
{
    QString localeName;
    CollatorPointer tertiary;
    CollatorPointer secondary;
};

// The returned pointer is borrowed: a later call on the same thread that meets a changed default
// locale frees it. A failed open leaves the tertiary pointer null, so the next call tries again.
UCollator *collatorFor(bool caseInsensitive)
{
    thread_local ThreadCollators collators;
    const QString name = QLocale().name();
    if (!collators.tertiary || name != collators.localeName) {
        const QByteArray id = name.toUtf8();
        UErrorCode status = U_ZERO_ERROR;
        collators.tertiary.reset(ucol_open(id.constData(), &status));
        // ICU calls return at once when the status already holds a failure, so an error from the
        // first open must not reach the second.
        status = U_ZERO_ERROR;
        collators.secondary.reset(ucol_open(id.constData(), &status));
        if (collators.secondary)
            ucol_setStrength(collators.secondary.get(), UCOL_SECONDARY);
        collators.localeName = name;
    }
    return caseInsensitive ? collators.secondary.get() : collators.tertiary.get();
}

} // namespace

int compareLocalized(QStringView a, QStringView b, bool caseInsensitive)
{
    UCollator *collator = collatorFor(caseInsensitive);
    if (!collator)
        return compareCodePoints(a, b);
    const UCollationResult result
        = ucol_strcoll(collator, icuUnits(a), int32_t(a.size()), icuUnits(b), int32_t(b.size()));
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace platform
