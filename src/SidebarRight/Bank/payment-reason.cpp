/*
 * Turns a document's payment text into what a bank form can hold. The three functions share no
 * state and do not call one another: templatePaymentReason expands the settings' template,
 * sepaFiltered maps a text to the permitted characters, and reasonLines cuts a text into four
 * fixed slots. A missing text is an empty optional throughout, so one result can be passed
 * straight to the next function.
 */
#include "SidebarRight/Bank/payment-reason.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Platform/QebKit/qeb-strings.h"
#include "Settings/Library/Token/qk-token.h"

namespace {

// The characters that SEPA payment texts may hold beside the Latin letters and digits.
constexpr char16_t sepaExtraCharacters[] = u" .,;:'+-/()?*[]{}~!#%&<>÷=_$£@`´\""
                                           u"àáâäçèéêëìíîïñòóôöùúûüýßÀÁÂÄÇÈÉÊËÌÍÎÏÒÓÔÖÙÚÛÜÑ";

bool isSepaCharacter(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
        return true;
    for (char16_t allowed : sepaExtraCharacters) {
        // The array ends with the literal's terminating zero and the loop visits it too; without
        // this test U+0000 would count as permitted.
        if (allowed != 0 && c == allowed)
            return true;
    }
    return false;
}

constexpr qsizetype reasonLength = 140;
constexpr qsizetype reasonLineLength = 35;

} // namespace

std::optional<QString> sepaFiltered(const std::optional<QString> &reason)
{
    if (!reason)
        return std::nullopt;
    QString result;
    result.reserve(reason->size());
    for (qsizetype i = 0; i < reason->size(); ++i) {
        const QChar c = reason->at(i);
        // A character beyond the basic plane is one character, and one blank.
        if (c.isHighSurrogate() && i + 1 < reason->size() && reason->at(i + 1).isLowSurrogate())
            ++i;
        result.append(isSepaCharacter(c.unicode()) ? c : QLatin1Char(' '));
    }
    if (result.trimmed().isEmpty())
        return std::nullopt;
    return result;
}

std::array<QString, 4> reasonLines(const std::optional<QString> &reason)
{
    std::array<QString, 4> lines;
    if (!reason || reason->isEmpty())
        return lines;
    std::size_t next = 0;
    const QString text = platform::collapseLines(*reason).left(reasonLength);
    for (QString line : text.split(QLatin1Char('\n'))) {
        // A line of 80 characters gives pieces of 35, 35 and 10; one of 36 gives a single piece,
        // as the one character left is too short for another. Once the four slots are full, the
        // loop runs on without storing.
        while (line.trimmed().size() >= 2) {
            if (next < lines.size())
                lines[next++] = line.left(reasonLineLength);
            line = line.mid(reasonLineLength);
        }
    }
    return lines;
}

std::optional<QString> templatePaymentReason(const std::shared_ptr<DocumentSchema> &document,
                                             const std::shared_ptr<SettingsSchema> &settings)
{
    if (!document || !settings)
        return std::nullopt;
    const std::optional<QString> templateText = settings->sTemplateBankReason();
    if (!templateText)
        return std::nullopt;
    return QKToken::stringForObject(document->evaluatedObject(), *templateText);
}
