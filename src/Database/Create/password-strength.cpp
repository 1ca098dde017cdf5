/*
 * Scores a password as a capped share for its length plus a fixed share for each kind of character
 * in it, then maps the score to a level and the level to a text. passwordStrengthLabel chains the
 * mapping steps for a score computed beforehand.
 */
#include "Database/Create/password-strength.h"

#include "Libs/Extensions/character-count.h"
#include "Libs/Extensions/localization.h"

#include <algorithm>

namespace {

// The cap is reached at 6 characters (6 / 20 = 0.3). Six lower-case letters score 0.45 and are
// fair; six digits score 0.5 and are good.
constexpr double lengthDivisor = 20;
constexpr double lengthShareCap = 0.3;

struct CharacterKind
{
    bool (*matches)(QChar);
    double share;
};

bool isAsciiLower(QChar c)
{
    return c >= u'a' && c <= u'z';
}
bool isAsciiUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
bool isOther(QChar c)
{
    return !isAsciiLower(c) && !isAsciiUpper(c) && !isAsciiDigit(c);
}

// Added in this order, each at most once.
constexpr CharacterKind characterKinds[] = {
    {isAsciiLower, 0.15},
    {isAsciiUpper, 0.15},
    {isAsciiDigit, 0.2},
    {isOther, 0.2},
};

} // namespace

// Example: "Abc1" gets 4 / 20 = 0.2 for length, then 0.15 + 0.15 + 0.2 for its kinds, 0.7 in all,
// which is good.
double vqPasswordStrength(const QString &password)
{
    if (password.isEmpty())
        return 0;
    double strength = std::min(double(vqCharacterCount(password)) / lengthDivisor, lengthShareCap);
    for (const CharacterKind &kind : characterKinds) {
        // A surrogate half is no ASCII letter or digit, so code units test like characters.
        if (std::any_of(password.cbegin(), password.cend(), kind.matches))
            strength += kind.share;
    }
    // The shares add up to 0.3 + 0.7 = 1, so the limit only absorbs rounding.
    return std::min(strength, 1.0);
}

PasswordStrengthLevel passwordStrengthLevel(double strength)
{
    if (strength < 0.25)
        return PasswordStrengthLevel::weak;
    if (strength < 0.5)
        return PasswordStrengthLevel::fair;
    if (strength < 0.75)
        return PasswordStrengthLevel::good;
    return PasswordStrengthLevel::strong;
}

QString passwordStrengthLabelKey(PasswordStrengthLevel level)
{
    switch (level) {
    case PasswordStrengthLevel::weak:
        return QStringLiteral("s.passwordStrengthWeak");
    case PasswordStrengthLevel::fair:
        return QStringLiteral("s.passwordStrengthFair");
    case PasswordStrengthLevel::good:
        return QStringLiteral("s.passwordStrengthGood");
    // Leaves the switch for the final return, which also gives a value outside the enumerators a
    // key.
    case PasswordStrengthLevel::strong:
        break;
    }
    return QStringLiteral("s.passwordStrengthStrong");
}

QString passwordStrengthLabel(double strength)
{
    return vqLocalized(passwordStrengthLabelKey(passwordStrengthLevel(strength)));
}
