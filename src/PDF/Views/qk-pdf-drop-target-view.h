#pragma once

#include <QPointer>
#include <QWidget>

class QKPDFDetailViewController;
class QKPDFDropTargetDeclarativeView;
class QMimeData;

// The drop zone of the detail pane for a document without file: a file dropped on it becomes
// the file of that document (the pasteboard reader imports it into the document's uid, no
// new document). For a document locked by revision safety it shows a lock and refuses every
// drop: no operation, and one beep and one log line per drag, however long it moves over the
// zone; leaving and entering again gives them again. Main thread only.
class QKPDFDropTargetView : public QWidget
{
    Q_OBJECT
public:
    explicit QKPDFDropTargetView(QWidget *parent = nullptr);
    ~QKPDFDropTargetView() override;

    QKPDFDetailViewController *delegate() const { return m_delegate.data(); }
    // Stores the pane weakly and updates the content.
    void setDelegate(QKPDFDetailViewController *delegate);
    // The content for the delegate's document; the pane runs it for every bound document.
    void updateDropContent();
    QKPDFDropTargetDeclarativeView *hostingView() const;
    bool didShowLockedFeedback() const { return m_didShowLockedFeedback; }

    // The drag steps, also reached through Qt's drag events: the operation for the drag, and
    // whether a drop was taken.
    Qt::DropAction draggingEntered(const QMimeData *pasteboard);
    Qt::DropAction draggingUpdated(const QMimeData *pasteboard);
    void draggingExited();
    bool performDragOperation(const QMimeData *pasteboard);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isLocked() const;

    QPointer<QKPDFDetailViewController> m_delegate;
    QPointer<QKPDFDropTargetDeclarativeView> m_hostingView;
    bool m_didShowLockedFeedback = false;
};
