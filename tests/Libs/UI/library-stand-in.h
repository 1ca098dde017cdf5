#pragma once

#include "Library/qk-folvara-library.h"
#include "Libs/UI/current-library.h"
#include "support/service-override.h"

#include <memory>

// A library as the interface's base classes see it, and a current-library source a test can
// point at one of them.
class StandInLibrary : public QKFolvaraLibrary
{
public:
    explicit StandInLibrary(QString name) : m_name(std::move(name)) { }
    QString currency() const override { return QStringLiteral("EUR"); }
    LibraryState libraryState() const override { return LibraryState::ready; }
    std::shared_ptr<SettingsSchema> settingsShare() const override { return nullptr; }
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

class StandInCurrentLibrary : public CurrentLibrarySource
{
public:
    std::shared_ptr<QKFolvaraLibrary> currentLibrary() const override { return current.lock(); }
    QString describe(const QKFolvaraLibrary &library) const override
    {
        return static_cast<const StandInLibrary &>(library).name();
    }
    std::weak_ptr<QKFolvaraLibrary> current;
};

// Installs a stand-in source for one test.
struct CurrentLibraryScope
{
    std::shared_ptr<StandInCurrentLibrary> source = std::make_shared<StandInCurrentLibrary>();
    testsupport::ServiceOverride<CurrentLibrarySource> override {currentLibrarySource(), source};
};
