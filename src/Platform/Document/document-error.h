#pragma once

#include "Platform/Foundation/error.h"

#include <QString>
#include <exception>

namespace platform {

// An error of the document layer, or of a document's own reading, as the platform's error
// object carries it: a domain and a code that callers compare (a presenter that swallows
// code 1, say), and the texts an alert shows under its description.
class DocumentError : public Error
{
public:
    DocumentError(QString domain, int code, QString description, QString failureReason = {},
                  QString recoverySuggestion = {})
        : Error(std::move(description)), m_domain(std::move(domain)), m_code(code),
          m_failureReason(std::move(failureReason)),
          m_recoverySuggestion(std::move(recoverySuggestion))
    { }

    const QString &domain() const noexcept { return m_domain; }
    int code() const noexcept { return m_code; }
    const QString &failureReason() const noexcept { return m_failureReason; }
    const QString &recoverySuggestion() const noexcept { return m_recoverySuggestion; }

    // The domain of the layer's own errors.
    static QString layerDomain() { return QStringLiteral("platform.document"); }

private:
    QString m_domain;
    int m_code;
    QString m_failureReason;
    QString m_recoverySuggestion;
};

// The code of a held error: its own when it is a DocumentError, else 0 (no error, or one
// without a code).
int documentErrorCode(const std::exception_ptr &error);

// The description of a held error ("" for none; the what() text of a foreign exception).
QString documentErrorMessage(const std::exception_ptr &error);

} // namespace platform
