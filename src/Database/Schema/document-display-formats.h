#pragma once

#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/installed-service.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

// The texts in which lists, the info panel and exports show a document's money and date. The
// interface's value transformers are installed at start-up. Without them every such display
// text is nothing, as for a value that the transformers cannot write.
class DocumentDisplayFormats
{
public:
    virtual ~DocumentDisplayFormats() = default;

    // "" for no value. Any thread.
    virtual QString amountText(const std::optional<platform::Decimal> &amount) const = 0;
    virtual QString shortDateText(const std::optional<QDateTime> &date) const = 0;
};

// The installed formats; empty until start-up installs them.
platform::InstalledService<DocumentDisplayFormats> &documentDisplayFormats();
