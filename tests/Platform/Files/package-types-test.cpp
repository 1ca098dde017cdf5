/*
 * Checks that a name counts as a package by its last extension alone, upper case included, and
 * only with something before the dot, so ".folvara-space" is refused.
 */
#include "Platform/Files/package-types.h"

#include <gtest/gtest.h>

namespace {

TEST(PackageTypes, PackageByExtensionOnly)
{
    const struct
    {
        QString name;
        bool package;
    } cases[] = {
        {"Books.folvara-space", true},
        {"2QJ8.folvara-package", true},
        {"BOOKS.FOLVARA-SPACE", true},
        {"a.b.folvara-space", true},
        {".folvara-space", false},
        {"folvara-space", false},
        {"Books.folvara-spaces", false},
        {"Books.folvara-space.zip", false},
        {"Books", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::hasPackageExtension(c.name), c.package) << c.name.toStdString();
}

} // namespace
