#include "Database/Create/password-strength.h"
#include "Database/Create/state-create.h"

#include <gtest/gtest.h>

namespace {

struct StrengthCase
{
    const char16_t *password;
    double strength;
    PasswordStrengthLevel level;
};

// Length share (graphemes / 20, at most 0.3) plus one share per kind of character.
const StrengthCase strengthCases[] = {
    {u"", 0, PasswordStrengthLevel::weak},
    {u"a", 0.2, PasswordStrengthLevel::weak},
    {u"ab", 0.25, PasswordStrengthLevel::fair}, // the boundary belongs to the upper level
    {u"1", 0.25, PasswordStrengthLevel::fair},
    {u"abcdefghijklmnopqrst", 0.45, PasswordStrengthLevel::fair}, // lower case never leaves Fair
    {u"abcdef", 0.45, PasswordStrengthLevel::fair},
    {u"123456", 0.5, PasswordStrengthLevel::good},
    {u"abcDE1", 0.8, PasswordStrengthLevel::strong},
    {u"abcDE1!", 1.0, PasswordStrengthLevel::strong},
    // A letter with a diacritic is another character, not a lower-case letter.
    {u"\u00e9", 0.25, PasswordStrengthLevel::fair},
    // One grapheme: "e" and a combining accent are one character as the user sees it, but
    // the plain "e" is still found.
    {u"e\u0301", 0.05 + 0.15 + 0.2, PasswordStrengthLevel::fair},
    {u"\U0001F510", 0.25, PasswordStrengthLevel::fair}, // one emoji: one character, other kind
};

TEST(PasswordStrength, LengthAndCharacterKindsGiveTheStrengthAndItsLevel)
{
    for (const StrengthCase &c : strengthCases) {
        const QString password = QString::fromUtf16(c.password);
        const double strength = vqPasswordStrength(password);
        EXPECT_NEAR(strength, c.strength, 1e-9) << password.toStdString();
        EXPECT_EQ(passwordStrengthLevel(strength), c.level) << password.toStdString();
    }
}

TEST(PasswordStrength, LevelBoundariesBelongToTheUpperLevel)
{
    const std::pair<double, PasswordStrengthLevel> boundaries[] = {
        {0.0, PasswordStrengthLevel::weak},    {0.2499, PasswordStrengthLevel::weak},
        {0.25, PasswordStrengthLevel::fair},   {0.4999, PasswordStrengthLevel::fair},
        {0.5, PasswordStrengthLevel::good},    {0.7499, PasswordStrengthLevel::good},
        {0.75, PasswordStrengthLevel::strong}, {1.0, PasswordStrengthLevel::strong},
    };
    for (const auto &[strength, level] : boundaries)
        EXPECT_EQ(passwordStrengthLevel(strength), level) << strength;
    EXPECT_EQ(passwordStrengthLabelKey(PasswordStrengthLevel::good),
              QStringLiteral("s.passwordStrengthGood"));
}

TEST(StateCreate, PasswordValidityNeedsANonEmptyCanonicallyEqualConfirmation)
{
    StateCreate state;
    // Without encryption anything goes.
    state.setPassword(QStringLiteral("one"));
    state.setPasswordConfirm(QStringLiteral("two"));
    EXPECT_TRUE(state.isPasswordValid());

    state.setUseEncryption(true);
    EXPECT_FALSE(state.isPasswordValid());
    EXPECT_TRUE(state.passwordsMismatch());

    state.setPassword(QString());
    state.setPasswordConfirm(QString());
    EXPECT_FALSE(state.isPasswordValid()); // empty is refused, though both are equal
    EXPECT_FALSE(state.passwordsMismatch()); // and is no mismatch to report

    state.setPassword(QStringLiteral("caf\u00e9"));
    state.setPasswordConfirm(QStringLiteral("cafe\u0301"));
    EXPECT_TRUE(state.isPasswordValid());
    EXPECT_FALSE(state.passwordsMismatch());
    EXPECT_NEAR(state.passwordStrength(), vqPasswordStrength(state.password()), 1e-12);
}

TEST(StateCreate, WipingEmptiesBothPasswordsAndTellsObservers)
{
    StateCreate state;
    state.setPassword(QStringLiteral("secret"));
    state.setPasswordConfirm(QStringLiteral("secret"));
    int changes = 0;
    QObject::connect(&state, &StateCreate::changed, [&] { ++changes; });
    state.wipePasswords();
    EXPECT_TRUE(state.password().isEmpty());
    EXPECT_TRUE(state.passwordConfirm().isEmpty());
    EXPECT_EQ(changes, 1);
}

} // namespace
