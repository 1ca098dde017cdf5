/*
 * Turns the script's found-content answer into overlays for a PDF page. foundOverlays() unwraps
 * the answer and collects the document's tax amounts once; foundOverlay() checks one entry and
 * picks a builder by its type; the builder reads the value, compares it with the document and sets
 * element, colour and tool tip. Input that can't be read gives an empty optional, so one bad entry
 * costs only itself. The look and frame helpers stand apart from that path.
 */
#include "PDF/found-overlay.h"

#include "Cocoa/qk-transformers.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/folvara-colors.h"
#include "Platform/Foundation/integer-meta-types.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <cmath>
#include <limits>

namespace {

using platform::Decimal;

// The script's numbers arrive as integers or doubles.
bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::Float
        || platform::isIntegerMetaType(type);
}

// An empty result means "not a string"; an empty string is still a value and passes.
std::optional<QString> textOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QRectF> boxOf(const QVariantMap &entry)
{
    const QVariant boxValue = entry.value(QStringLiteral("box"));
    if (boxValue.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap box = boxValue.toMap();
    double numbers[4];
    const char *keys[] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        // A missing key yields an invalid QVariant, which isNumber() refuses, so all four numbers
        // must be present.
        const QVariant value = box.value(QString::fromLatin1(keys[i]));
        if (!isNumber(value))
            return std::nullopt;
        numbers[i] = value.toDouble();
    }
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool sameAmount(const Decimal &a, const Decimal &b)
{
    // Two empty optionals compare equal, so without the check on `left` two amounts that have no
    // integer value would count as the same.
    const auto left = platform::amountIntegerValue(a);
    return left && left == platform::amountIntegerValue(b);
}

std::optional<FoundOverlay> amountOverlay(const QVariant &value, const DocumentSchema &document,
                                          const QList<Decimal> &taxAmounts, bool optionHeld)
{
    if (!isNumber(value))
        return std::nullopt;
    const std::optional<Decimal> read = Decimal::fromDoubleInRange(value.toDouble());
    if (!read)
        return std::nullopt;
    // From here on the two-digit amount is used, so the element, the tool tip and the comparisons
    // agree on one figure.
    const Decimal amount = platform::twoDigits(*read);
    if (amount.isNaN())
        return std::nullopt;
    const QVariant formatted = vqTransformedValue<QKAmountTransformer>(QVariant::fromValue(amount));
    if (formatted.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::optional<Decimal> gross = document.gross();
    const std::optional<std::int64_t> cents = platform::amountIntegerValue(amount);
    // A zero amount never counts as the gross, even when the document's gross is zero; the tax
    // comparison below has no such exception.
    const bool isGross = gross && cents && *cents != 0 && sameAmount(*gross, amount);
    bool isTax = false;
    for (const Decimal &tax : taxAmounts)
        isTax = isTax || sameAmount(tax, amount);
    FoundOverlay overlay;
    overlay.element = std::make_shared<QKFoundNumber>(amount);
    // Gross wins over both tax and the held option. With gross 119 and tax 19, an entry of 119
    // keeps the amount colour even with the option held, 19 gets the tax colour, and 50 gets it
    // only while the option is held, without emphasis.
    overlay.color = isGross     ? folvaraAmountColor()
        : (isTax || optionHeld) ? folvaraTaxColor()
                                : folvaraAmountColor();
    overlay.emphasised = isGross || isTax;
    overlay.toolTip
        = vqLocalizedFormat(QStringLiteral("Click to set value '%@'"), {formatted.toString()});
    return overlay;
}

std::optional<FoundOverlay> dayOverlay(const QVariant &value, const DocumentSchema &document)
{
    if (!isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    // These checks must come before the cast, since converting a NaN or an out-of-range double to
    // int is undefined. 45000 passes, 45000.5 does not; the bound is symmetric, so the lowest int
    // is refused too.
    if (!std::isfinite(number) || number != std::floor(number)
        || std::abs(number) > std::numeric_limits<int>::max())
        return std::nullopt;
    const int day = int(number);
    const std::optional<QDateTime> date = platform::dateFromDays(day);
    if (!date)
        return std::nullopt;
    const QVariant formatted = vqTransformedValue<QKShortDateTransformer>(*date);
    if (formatted.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::optional<QDateTime> own = document.date();
    FoundOverlay overlay;
    overlay.element = std::make_shared<QKFoundDate>(date);
    overlay.color = folvaraDateColor();
    // Compared as day numbers, not as QDateTime values; a document without a date emphasises
    // nothing.
    overlay.emphasised = own && platform::days(*own) == day;
    overlay.toolTip
        = vqLocalizedFormat(QStringLiteral("Click to set date '%@'"), {formatted.toString()});
    return overlay;
}

// The three kinds of text values differ in their element, colour, tool tip and what they are
// compared with.
std::optional<FoundOverlay> textOverlay(const QString &type, const QVariant &value,
                                        const DocumentSchema &document)
{
    const std::optional<QString> text = textOf(value);
    if (!text)
        return std::nullopt;
    const std::shared_ptr<ContactSchema> contact = document.vqContact();
    FoundOverlay overlay;
    if (type == u"iban") {
        overlay.element = std::make_shared<QKFoundIBAN>(*text);
        overlay.color = folvaraIbanColor();
        // A match with either the document's own IBAN or its contact's is enough; without a
        // contact only the document's counts.
        overlay.emphasised = document.iban() == text || (contact && contact->iban() == text);
        overlay.toolTip = vqLocalizedFormat(QStringLiteral("Click to set IBAN '%@'"), {*text});
    } else if (type == u"vatid") {
        overlay.element = std::make_shared<QKFoundVatId>(*text);
        overlay.color = folvaraVatIdColor();
        overlay.emphasised = contact && contact->vatId() == text;
        overlay.toolTip
            = vqLocalizedFormat(QStringLiteral("Click to set VAT ID '%@' to contact"), {*text});
    } else {
        // foundOverlay() lets only "identifier" get this far, so a new text kind needs its own
        // branch above.
        overlay.element = std::make_shared<QKFoundIdentifier>(*text);
        overlay.color = folvaraIdentColor();
        overlay.emphasised = document.title() == text;
        overlay.toolTip = vqLocalizedFormat(QStringLiteral("Click to set title '%@'"), {*text});
    }
    return overlay;
}

} // namespace

QList<Decimal> vqTaxAmounts(const DocumentSchema &document)
{
    // Duplicates stay in: a tax of 19 with one detail of 19 gives two entries, which does not
    // matter to amountOverlay(), as it only asks whether one of them matches.
    QList<Decimal> amounts;
    if (const std::optional<Decimal> tax = document.tax())
        amounts.append(*tax);
    for (const TaxDetail &detail : document.vqTaxDetailsList())
        amounts.append(detail.amount);
    return amounts;
}

std::optional<FoundOverlay> foundOverlay(const QVariant &entryValue, const DocumentSchema &document,
                                         const QList<Decimal> &taxAmounts, bool optionHeld)
{
    if (entryValue.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = entryValue.toMap();
    const std::optional<QString> type = textOf(entry.value(QStringLiteral("type")));
    const std::optional<QRectF> box = boxOf(entry);
    if (!type || !box)
        return std::nullopt;
    const QVariant value = entry.value(QStringLiteral("value"));
    // Stays empty for an unknown type or an unreadable value, and is then returned as it is.
    std::optional<FoundOverlay> overlay;
    if (*type == u"amount")
        overlay = amountOverlay(value, document, taxAmounts, optionHeld);
    else if (*type == u"day")
        overlay = dayOverlay(value, document);
    else if (*type == u"iban" || *type == u"vatid" || *type == u"identifier")
        overlay = textOverlay(*type, value, document);
    if (overlay)
        overlay->box = *box;
    return overlay;
}

QList<FoundOverlay> foundOverlays(const std::optional<QVariantMap> &answer,
                                  const DocumentSchema &document, bool optionHeld)
{
    QList<FoundOverlay> overlays;
    if (!answer)
        return overlays;
    const QVariant success = answer->value(QStringLiteral("success"));
    const QVariant info = answer->value(QStringLiteral("info"));
    if (success.typeId() != QMetaType::Bool || !success.toBool()
        || info.typeId() != QMetaType::QVariantMap)
        return overlays;
    const QVariant found = info.toMap().value(QStringLiteral("found"));
    if (found.typeId() != QMetaType::QVariantList)
        return overlays;
    const QList<Decimal> taxAmounts = vqTaxAmounts(document);
    for (const QVariant &entry : found.toList()) {
        // Unreadable entries are skipped, so the result can be shorter than "found" and its
        // indexes need not match the script's.
        if (std::optional<FoundOverlay> overlay
            = foundOverlay(entry, document, taxAmounts, optionHeld))
            overlays.append(std::move(*overlay));
    }
    return overlays;
}

FoundOverlayLook foundOverlayLook(const QColor &color, bool emphasised, bool pointerInsidePDFView)
{
    FoundOverlayLook look;
    if (emphasised) {
        look.borderWidth = 1;
        look.border = folvaraWithOpacity(color, 0.75);
        look.background = folvaraWithOpacity(color, 0.25);
    } else {
        // The border keeps its defaults here, an invalid colour and width 0; only plain buttons
        // depend on the pointer.
        look.background = folvaraWithOpacity(color, pointerInsidePDFView ? 0.10 : 0.0);
    }
    return look;
}

// A value at (10, 20) sized 50 by 12 gets a frame at (8, 19) sized 54 by 14.
QRectF foundButtonFrame(const QRectF &valueRect)
{
    return valueRect.adjusted(-2, -1, 2, 1);
}
