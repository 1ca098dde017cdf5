// Predicate format texts reach the parser from saved searches and scripts: whatever the text,
// the parser answers a predicate or throws PredicateError, never crashes or hangs. A predicate
// it answers evaluates without throwing, and its canonical text reads back as the same text.
#include "Platform/Store/key-value-source.h"
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class EmptyObject : public platform::KeyValueSource
{
public:
    QVariant valueForKeyPath(QStringView) const override { return {}; }
};

// The first byte chooses how many of these arguments the format takes, so that %@ and %K
// are reached as well as texts without arguments.
QVariantList arguments(uint8_t choice)
{
    const QVariantList all {QStringLiteral("title"), qint64(42),
                            QVariantList {qint64(1), QStringLiteral("b")}};
    return all.mid(0, choice % (all.size() + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using platform::Predicate;
    if (size == 0)
        return 0;
    const QString format
        = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    Predicate predicate;
    try {
        predicate = Predicate::fromFormat(format, arguments(data[0]));
    } catch (const platform::PredicateError &) {
        return 0;
    }
    (void)predicate.evaluate(EmptyObject());
    const QString canonical = predicate.predicateFormat();
    try {
        if (Predicate::fromFormat(canonical).predicateFormat() != canonical)
            std::abort();
    } catch (const platform::PredicateError &) {
        std::abort();
    }
    return 0;
}
