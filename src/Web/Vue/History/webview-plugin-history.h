#pragma once

#include "Web/Webview/vq-plugin.h"

#include <memory>

class AppRESTOperation;
class VueHost;

// "GET_/history?id=<uid>": the history of one document (history-service.h) as compact JSON.
// Without "id" 404 "Missing uid parameter", without a library 404 "No library available"; an
// unknown uid is a history without transactions. The gathering runs on the REST queue's
// thread, never the main thread; a request stopped meanwhile gets no answer.
class PluginHistory : public VqPlugin<VueHost>
{
public:
    explicit PluginHistory(std::weak_ptr<VueHost> context);

    void setupPlugin() override;

private:
    static void serve(const std::weak_ptr<VueHost> &host,
                      const std::shared_ptr<AppRESTOperation> &operation);
};
