#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace platform {

// Where scripts for a page go: the web view evaluates them in its page's main world. The
// completion gets the result, or the error text when evaluation failed. Main thread.
class WebScriptSink
{
public:
    using Completion
        = std::function<void(const QVariant &result, const std::optional<QString> &error)>;
    virtual ~WebScriptSink() = default;
    virtual void evaluateJavaScript(const QString &script, Completion completion) = 0;
};

} // namespace platform
