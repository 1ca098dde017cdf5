#pragma once

#include "Platform/Outside/software-updater.h"

// Tells of a newer release in a message box with its notes and a button that opens its
// download page; after a check the user asked for, says when there is none. Main thread.
class WidgetUpdateAnnouncer : public platform::UpdateAnnouncer
{
public:
    void announceUpdate(const platform::UpdateItem &item) override;
    void reportNoUpdate(const std::optional<QString> &error) override;
};
