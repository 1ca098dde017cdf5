#pragma once

#include "Import/Scanner/Views/qeb-scan-view-controller.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class QebScanDelegate;

// The scanner window: the scanner pane and an information line. Closing it while a scan runs
// asks first ("Scanner busy"); confirming cancels the scan. The window belongs to the
// controller. Main thread only.
class ScannerWindowController : public QObject
{
    Q_OBJECT
public:
    explicit ScannerWindowController(bool fileMode, QObject *parent = nullptr);
    ~ScannerWindowController() override;

    QWidget *window() const { return m_window; }
    QebScanViewController *scanViewController() const { return m_scanViewController; }
    QLabel *infoLabel() const { return m_infoLabel; }
    bool isFileMode() const;

    void setDelegate(QebScanDelegate *delegate);
    QebScanDelegate *delegate() const;

    void showWindow();
    // False while a scan runs and the user keeps it; true (after cancelling it) otherwise.
    bool windowShouldClose();

    static QSize minimumWindowSize() { return {640, 420}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QebScanViewController> m_scanViewController;
    QPointer<QLabel> m_infoLabel;
};
