#include "Libs/Extensions/localization.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(Localization, MissingKeysAnswerTheKeyOrTheFallback)
{
    EXPECT_EQ(vqLocalized(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    EXPECT_EQ(vqLocalized(QStringLiteral("no.such.key"), QStringLiteral("Fallback")),
              QStringLiteral("Fallback"));
    EXPECT_EQ(vqLocalized(QStringLiteral("g.general")), QStringLiteral("General"));
    EXPECT_EQ(vqLocalized(QStringLiteral("g.general"), QStringLiteral("Fallback")),
              QStringLiteral("General"));
}

class LocalizationFormat : public testing::Test
{
protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(LocalizationFormat, NumbersFollowTheUsersLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(vqLocalizedFormat(QStringLiteral("%.2f km"), {12.5}), QStringLiteral("12,50 km"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(vqLocalizedFormat(QStringLiteral("%.2f km"), {12.5}), QStringLiteral("12.50 km"));
    EXPECT_EQ(vqLocalizedFormat(QStringLiteral("%d entries failed to import."), {3}),
              QStringLiteral("3 entries failed to import."));
}

} // namespace
