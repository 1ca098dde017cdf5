#pragma once

#include <QString>
#include <optional>

// The application's identity as its Info dictionary gives it: identifier, version, build and
// name. A value the build did not set is absent; readers fall back as they say.
struct QebBundleInfo
{
    std::optional<QString> identifier; // "CFBundleIdentifier"
    std::optional<QString> shortVersion; // "CFBundleShortVersionString"
    std::optional<QString> version; // "CFBundleVersion", the build number
    std::optional<QString> name; // "CFBundleName"

    // This program: the project version and the CMake build number (absent when empty).
    static QebBundleInfo main();

    // identifier "@" short version "+" build, each empty when absent ("com.x@2.1+345").
    QString releaseID() const;
    // A build whose short version contains the letter "b" (2.1b3).
    bool isBetaBuild() const;
};
