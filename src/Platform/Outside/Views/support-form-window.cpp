/*
 * Shows the support form and sends what the user enters through a SupportKit. The constructor
 * builds the widgets once, and reload() fills them from the kit each time the form is presented.
 * The attachments belong to the kit: the buttons change them there, and its attachmentsChanged
 * signal redraws the list. send() gathers the fields into one message and waits for the kit's
 * answer, while the presenter keeps a single window and reuses it.
 */
#include "Platform/Outside/Views/support-form-window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {

// Keeps a reference to the kit, which must therefore outlive the window.
SupportFormWindow::SupportFormWindow(SupportKit &kit, QWidget *parent)
    : QWidget(parent, Qt::Window), m_kit(kit)
{
    setObjectName(QStringLiteral("supportForm"));
    setWindowTitle(tr("Contact Support"));
    setMinimumSize(460, 460);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_subject = new QComboBox(this);
    m_email = new QLineEdit(this);
    m_email->setPlaceholderText(tr("name@example.com"));
    form->addRow(tr("&Subject:"), m_subject);
    form->addRow(tr("&Reply to:"), m_email);
    layout->addLayout(form);

    auto *bodyLabel = new QLabel(tr("&Message:"), this);
    m_body = new QPlainTextEdit(this);
    // These labels are outside the form layout, which would link label and field by itself, so the
    // buddy is set by hand to make the shortcut work.
    bodyLabel->setBuddy(m_body);
    layout->addWidget(bodyLabel);
    // The message takes three parts of the spare height to the attachment list's one.
    layout->addWidget(m_body, 3);

    auto *attachLabel = new QLabel(tr("&Attachments:"), this);
    m_attachments = new QListWidget(this);
    m_attachments->setMinimumHeight(64);
    attachLabel->setBuddy(m_attachments);
    layout->addWidget(attachLabel);
    layout->addWidget(m_attachments, 1);

    auto *attachRow = new QHBoxLayout;
    m_attach = new QToolButton(this);
    m_attach->setText(tr("Add &Attachment"));
    m_attach->setPopupMode(QToolButton::InstantPopup);
    // The menu stays the same object for the window's life; reload() only changes its entries.
    m_attach->setMenu(new QMenu(m_attach));
    m_remove = new QPushButton(tr("Re&move"), this);
    // The row serves as the attachment's index, which holds because showAttachments() lists them
    // in the kit's order.
    connect(m_remove, &QPushButton::clicked, this,
            [this] { m_kit.removeAttachment(m_attachments->currentRow()); });
    attachRow->addWidget(m_attach);
    attachRow->addWidget(m_remove);
    attachRow->addStretch();
    layout->addLayout(attachRow);

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setVisible(false);
    layout->addWidget(m_status);

    auto *buttons = new QDialogButtonBox(this);
    m_send = buttons->addButton(tr("&Send"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SupportFormWindow::send);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(buttons);

    connect(&m_kit, &SupportKit::attachmentsChanged, this, &SupportFormWindow::showAttachments);
    reload();
}

void SupportFormWindow::reload()
{
    // The reply address is not reset in here, so it is still filled in when the form is presented
    // again.
    m_subject->clear();
    m_subject->addItems(m_kit.subjectTypes);
    m_body->setPlainText(m_kit.body);
    QMenu *menu = m_attach->menu();
    // Drops the entries of the last presentation along with their connections; otherwise they
    // would pile up.
    menu->clear();
    for (const SupportMenuItem &item : std::as_const(m_kit.menu)) {
        QAction *action = menu->addAction(item.title);
        // The callback is copied, so it stays valid if the kit's menu is replaced while the form
        // is open. An entry without one does nothing.
        connect(action, &QAction::triggered, this, [action = item.action] {
            if (action)
                action();
        });
    }
    menu->addSeparator();
    connect(menu->addAction(tr("Add File…")), &QAction::triggered, this, [this] {
        const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Add File"));
        for (const QString &path : paths) {
            QFile file(path);
            // The content is read into memory now, so later changes to the file do not alter the
            // attachment. A file that cannot be opened adds nothing.
            if (file.open(QIODevice::ReadOnly))
                m_kit.addAttachment({QFileInfo(path).fileName(), file.readAll()});
        }
    });
    m_status->setVisible(false);
    showAttachments();
}

void SupportFormWindow::showAttachments()
{
    m_attachments->clear();
    for (const SupportAttachment &attachment : m_kit.attachments())
        m_attachments->addItem(QStringLiteral("%1 (%2)").arg(
            attachment.fileName, QLocale().formattedDataSize(attachment.data.size())));
    m_remove->setEnabled(!m_kit.attachments().isEmpty());
}

void SupportFormWindow::send()
{
    SupportMessage message;
    message.subject = m_subject->currentText();
    message.body = m_body->toPlainText();
    message.email = m_email->text().trimmed();
    message.threadId = m_kit.threadId;
    message.metadata = m_kit.metadata;
    message.attachments = m_kit.attachments();
    // Stays off until the kit answers, so that a second click cannot send the message twice.
    m_send->setEnabled(false);
    m_status->setText(tr("Sending…"));
    m_status->setVisible(true);
    // The answer may come after the window has been deleted, so the callback holds a QPointer
    // instead of `this`.
    const QPointer<SupportFormWindow> self(this);
    m_kit.send(message, [self](const std::optional<QString> &error) {
        if (!self)
            return;
        self->m_send->setEnabled(true);
        // After an error the window stays open with its text, ready for another try.
        if (error) {
            self->m_status->setText(*error);
            return;
        }
        self->m_status->setVisible(false);
        self->m_body->clear();
        self->close();
    });
}

SupportFormWindowPresenter::~SupportFormWindowPresenter()
{
    // The window has no parent to delete it, so the presenter does. If it is already gone the
    // pointer is null and the delete does nothing.
    delete m_window.data();
}

void SupportFormWindowPresenter::present(SupportKit &kit)
{
    // Closing only hides the window, so it is usually still there and needs fresh content; a new
    // one has already loaded in its constructor.
    if (!m_window)
        m_window = new SupportFormWindow(kit);
    else
        m_window->reload();
    kit.setPresented(true);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace platform
