#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// A failure of the user-notification layer.
class NotifyError : public Error
{
public:
    enum class Code {
        attachmentUnreadable, // an attachment's file is missing or no image
        serviceUnavailable, // no notification service on the session bus
        deliveryFailed, // the service refused or did not answer the notification
    };

    NotifyError(Code code, QString message) : Error(std::move(message)), m_code(code) { }

    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

} // namespace platform
