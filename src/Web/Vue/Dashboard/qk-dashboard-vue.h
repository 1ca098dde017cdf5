#pragma once

#include "Platform/AppKit/command-router.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue-web.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>
#include <functional>
#include <memory>

class QKExport;

// The dashboard as the document list shows it: the page over a row of buttons for its five
// actions (export, report, the page as PDF, print, the VAT hand-off to the tax application)
// and a switch for net amounts, kept per device in the library's local record. While visible
// it is one of its window's supplemental targets, so the window's menu commands that nothing
// else answers reach it. Main thread only.
class QKDashboardVue : public QKDashboardVueWeb, public platform::CommandTarget
{
    Q_OBJECT
public:
    static inline const QString doExportCommand = QStringLiteral("doExport:");
    static inline const QString doReportCommand = QStringLiteral("doReport:");
    static inline const QString doSaveDashboardAsPDFCommand
        = QStringLiteral("doSaveDashboardAsPDF:");
    static inline const QString doPrintDashboardCommand = QStringLiteral("doPrintDashboard:");
    static inline const QString doTaxCommand = QStringLiteral("doTax:");

    explicit QKDashboardVue(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                            QObject *parent = nullptr);
    ~QKDashboardVue() override;

    QAbstractButton *taxButton() const { return m_taxButton.data(); }

    // False without a library or its local record; setting it saves the main context.
    bool dashboardAmountsNet() const;
    void setDashboardAmountsNet(bool net);

    void performCleanup() override;

    // The actions; each ignores its sender.
    void doExport();
    void doReport();
    void doSaveDashboardAsPDF();
    void doPrintDashboard();
    void doTax();

    // Whether the tax application's desktop entry is installed.
    static bool isSteuerAppInstalled();

    bool handlesCommand(const QString &command) const override;
    void performCommand(const QString &command, QObject *sender) override;

protected:
    QWidget *loadView() override;
    void setupViewVisible() override;
    void cleanupViewVisible() override;

private:
    // Asks for the page as A4 PDF after scrolling it to its top; `done` gets the bytes, empty
    // on failure.
    void createPDF(std::function<void(const QByteArray &pdf)> done);
    void savePDF(const QByteArray &data, const QString &defaultName, const QString &title);
    void printDashboard();
    void exportTaxToSteuerApp();
    void joinWindowTargets(bool join);

    QPointer<QAbstractButton> m_taxButton;
    QPointer<QCheckBox> m_netSwitch;
    std::shared_ptr<QKExport> m_export;
};
