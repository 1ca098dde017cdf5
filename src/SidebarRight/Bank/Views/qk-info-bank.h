#pragma once

#include "Platform/AppKit/popover.h"
#include "Platform/Foundation/notification-center.h"
#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <optional>

class BankingApplications;
class DocumentSchema;
class SettingsSchema;
namespace platform {
class UserDefaults;
} // namespace platform

// The bank row of the info panel: the document's IBAN and the pay button with the menu of
// payment methods (installed banking applications, "SEPA" and "SEPA QR Code"). Paying hands
// the document's payment to the method chosen last ("QKPrefPayAppID"). Main thread.
class QKInfoBank : public QKInfoField
{
    Q_OBJECT
public:
    explicit QKInfoBank(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                        QObject *parent = nullptr);
    ~QKInfoBank() override;

    // Its layout is named after the class.
    QString nibName() const override { return QStringLiteral("QKInfoBank"); }

    // Where a SEPA file goes: the chosen path, or none when the user cancels. The default asks
    // with a window-modal save dialog.
    using SaveTargetChooser
        = std::function<std::optional<QString>(QWidget *window, const QString &proposedName)>;
    void setSaveTargetChooser(SaveTargetChooser chooser) { m_chooseTarget = std::move(chooser); }
    // The banking applications and the defaults that keep the chosen method; the process's
    // shared ones and the standard defaults unless set (before the first document).
    void setBankingApplications(const BankingApplications *applications);
    void setUserDefaults(platform::UserDefaults *defaults);

    // The IBAN to pay to: the document's, else its contact's; none without contact.
    std::optional<QString> iban() const;

    void updatePaymentMenu();
    // Pays with the reason of the library's template.
    void doPayment();
    // Pays with `reason` (filtered first) by the chosen method; without one, opens the help.
    void performPayment(const std::optional<QString> &reason);
    // A menu choice: stores the method and pays with it at once.
    void handleChange(const QString &identifier);

    QToolButton *payButton() const { return m_payButton; }
    QToolButton *menuButton() const { return m_menuButton; }
    QWidget *dropdownView() const { return m_dropdownView; }
    QLineEdit *ibanField() const { return m_ibanField; }
    // The IBAN a payment would use, else "IBAN": what the empty field shows.
    QString ibanPlaceholder() const;
    QMenu *paymentMenu() const { return m_menu; }
    bool hasMenu() const { return m_hasMenu; }
    platform::Popover *popover() const { return m_popover; }
    const QImage &image() const { return m_image; }

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    std::shared_ptr<SettingsSchema> settings() const;
    void paymentWithSEPA(const std::shared_ptr<DocumentSchema> &document,
                         const std::optional<QString> &reason);
    void paymentWithQRCode(const std::shared_ptr<DocumentSchema> &document);
    void showBankingHelp();
    void setImage(const QImage &image);

    const BankingApplications *m_applications = nullptr;
    platform::UserDefaults *m_defaults = nullptr;
    SaveTargetChooser m_chooseTarget;
    QPointer<QToolButton> m_payButton;
    QPointer<QToolButton> m_menuButton;
    QPointer<QWidget> m_dropdownView;
    QPointer<QLineEdit> m_ibanField;
    QPointer<QMenu> m_menu;
    QPointer<platform::Popover> m_popover;
    QPointer<QLabel> m_imageLabel;
    QImage m_image;
    bool m_hasMenu = false;
    platform::NotificationCenter::ObserverToken m_paymentObserver;
};
