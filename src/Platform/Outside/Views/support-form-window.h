#pragma once

#include "Platform/Outside/support-kit.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace platform {

// The support form: subject, reply address, message, the attachments gathered by the kit
// (kept current while the form is open) with the kit's attachment menu, and Send. Sending
// hands the message to the kit; a failure is shown in the form and nothing typed is lost.
// Main thread.
class SupportFormWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SupportFormWindow(SupportKit &kit, QWidget *parent = nullptr);

    // Takes the kit's current subjects, body and menu.
    void reload();
    void send();

    QComboBox *subjectBox() const { return m_subject; }
    QPlainTextEdit *bodyEdit() const { return m_body; }
    QListWidget *attachmentList() const { return m_attachments; }
    QToolButton *attachButton() const { return m_attach; }
    QLabel *statusLabel() const { return m_status; }

private:
    void showAttachments();

    SupportKit &m_kit;
    QComboBox *m_subject = nullptr;
    QLineEdit *m_email = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QListWidget *m_attachments = nullptr;
    QToolButton *m_attach = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_send = nullptr;
    QLabel *m_status = nullptr;
};

// Shows the kit in one form window, made on first use and brought forward after that.
class SupportFormWindowPresenter : public SupportFormPresenter
{
public:
    ~SupportFormWindowPresenter() override;
    void present(SupportKit &kit) override;
    SupportFormWindow *window() const { return m_window; }

private:
    QPointer<SupportFormWindow> m_window;
};

} // namespace platform
