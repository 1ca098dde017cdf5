#pragma once

#include <QString>
#include <memory>

// A feature plugin of a web view host: it registers its routes and bridge handlers in
// setupPlugin() and reaches the host only through its weakly held context, so a plugin whose
// host has gone does nothing or answers with an error.
class VqPluginProtocol
{
public:
    virtual ~VqPluginProtocol() = default;
    virtual QString name() const = 0;
    virtual void setupPlugin() = 0;
    virtual void cleanupPlugin() = 0;
};

template<class T>
class VqPlugin : public VqPluginProtocol
{
public:
    VqPlugin(std::weak_ptr<T> context, QString name)
        : m_name(std::move(name)), m_context(std::move(context))
    { }

    QString name() const override { return m_name; }
    std::shared_ptr<T> context() const { return m_context.lock(); }
    void cleanupPlugin() override { m_context.reset(); }

private:
    QString m_name;
    std::weak_ptr<T> m_context;
};
