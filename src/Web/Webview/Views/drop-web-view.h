#pragma once

#include <QWebEngineView>

class QDropEvent;

// The web view of the web-app views. A drag over it in a library window follows the window's
// rules (what the pasteboard reader knows is read into that library, once); in any other
// window the copy is offered but the drop is refused. The engine never sees these drags.
class DropWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit DropWebView(QWidget *parent = nullptr);
    ~DropWebView() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool handleDragEvent(QEvent *event);
};
