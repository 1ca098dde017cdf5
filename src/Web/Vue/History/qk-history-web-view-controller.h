#pragma once

#include "Web/Vue/Base/Views/vue-base-view-controller.h"

#include <memory>

class DocumentSchema;

// The change history of the info panel's document: the page "#/history" with the route
// "GET_/history" (PluginHistory). The panel sets the document and calls emitCurrentHistory(),
// which sends "updateHistory" with its uid (held by the bridge until the page has spoken);
// the page's "ready" sends it again. Links the user clicks on the page open through
// HistoryLinkOpener, assets only from this library. Main thread only.
class QKHistoryWebViewController : public VueBaseViewController
{
    Q_OBJECT
public:
    explicit QKHistoryWebViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                        QObject *parent = nullptr);
    ~QKHistoryWebViewController() override;

    std::shared_ptr<DocumentSchema> currentDocument() const { return m_currentDocument.lock(); }
    void setCurrentDocument(const std::shared_ptr<DocumentSchema> &doc);
    void emitCurrentHistory();

    std::optional<QUrl> startURL() const override;

protected:
    void setupWebView() override;

private:
    std::weak_ptr<DocumentSchema> m_currentDocument;
};
