#pragma once

#include <QString>
#include <exception>
#include <string>

namespace platform {

// Base of every error the program throws. Each area derives one type with an enum of its
// named cases; callers that only report catch this base and show message().
class Error : public std::exception
{
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString())
    { }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

} // namespace platform
