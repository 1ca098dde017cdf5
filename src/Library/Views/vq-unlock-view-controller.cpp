/*
 * Shows the password form, runs each attempt off the main thread and turns its answer into the
 * next state of the view. submit() copies the text and the callback, sets m_unlocking and starts a
 * pool task; the result is queued back to handleUnlockResult() on the main thread.
 * updateControls() derives the form's look from m_unlocking, m_errorMessage and the field's text,
 * so it has to follow a change to them. The widgets are held in guarded pointers, because the view
 * may go before the controller or before an attempt ends.
 */
#include "Library/Views/vq-unlock-view-controller.h"

#include "Library/Views/caps-lock-state.h"
#include "Library/Views/overlay-style.h"
#include "Library/Views/vq-overlay-view-controller.h"
#include "Library/Views/vq-spinner.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/folvara-colors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Overwrites the characters in place before the text goes. The attempt's text is a deep copy
// of its own, so the wipe reaches the very bytes the attempt read.
void wipe(QString &text)
{
    if (text.isEmpty())
        return;
    // data() detaches a string whose buffer is shared, and the fill would then reach only the new
    // copy. The caller's string must therefore be the sole owner of its characters.
    QChar *data = text.data();
    std::fill(data, data + text.size(), QChar(u'\0'));
    text.clear();
}

} // namespace

VqUnlockViewController::VqUnlockViewController(QObject *parent)
    : VqViewControllerBase(nullptr, parent)
{
    didFinishInit();
}

VqUnlockViewController::~VqUnlockViewController() = default;

QWidget *VqUnlockViewController::loadView()
{
    auto *view = new QWidget;
    view->setAutoFillBackground(true);
    m_pages = new QStackedLayout(view);

    auto *form = new QWidget(view);
    auto *column = vqOverlayColumn(form, 24, 40);
    column->addWidget(
        vqOverlaySymbol(OverlaySymbol::lock, 48, form->palette().color(QPalette::Highlight), form));
    column->addWidget(
        vqOverlayLabel(vqLocalized(QStringLiteral("unlock.title")), OverlayText::title));
    column->addWidget(vqOverlayParagraph(vqLocalized(QStringLiteral("unlock.message")),
                                         OverlayText::body, 300, form),
                      0, Qt::AlignHCenter);

    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(8);
    m_field = new QLineEdit(form);
    m_field->setObjectName(QStringLiteral("password"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(vqLocalized(QStringLiteral("unlock.password")));
    m_field->setFixedWidth(250);
    // The filter sees each key press before the field does, which keeps the caps-lock row up to
    // date while typing.
    m_field->installEventFilter(this);
    fieldColumn->addWidget(m_field, 0, Qt::AlignHCenter);

    m_capsRow = new QWidget(form);
    m_capsRow->setObjectName(QStringLiteral("capsLockRow"));
    auto *capsLayout = new QHBoxLayout(m_capsRow);
    capsLayout->setContentsMargins(0, 0, 0, 0);
    capsLayout->setSpacing(4);
    auto *capsIcon = new QLabel(m_capsRow);
    capsIcon->setPixmap(form->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(14, 14));
    capsLayout->addWidget(capsIcon);
    capsLayout->addWidget(vqOverlayLabel(vqLocalized(QStringLiteral("unlock.capsLockOn")),
                                         OverlayText::caption, false, m_capsRow));
    m_capsRow->setVisible(false);
    fieldColumn->addWidget(m_capsRow, 0, Qt::AlignHCenter);

    m_error = vqOverlayLabel(QString(), OverlayText::caption, false, form);
    m_error->setObjectName(QStringLiteral("unlockError"));
    m_error->setVisible(false);
    fieldColumn->addWidget(m_error);
    column->addLayout(fieldColumn);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->setAlignment(Qt::AlignCenter);
    auto *cancel = new QPushButton(vqLocalized(QStringLiteral("unlock.cancel")), form);
    cancel->setObjectName(QStringLiteral("unlockCancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_unlockButton = new QPushButton(vqLocalized(QStringLiteral("unlock.submit")), form);
    m_unlockButton->setObjectName(QStringLiteral("unlockSubmit"));
    m_unlockButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_unlockButton);
    column->addLayout(buttons);
    m_smallSpinner = new VqSpinner(20, form);
    m_smallSpinner->setVisible(false);
    column->addWidget(m_smallSpinner, 0, Qt::AlignHCenter);

    connect(m_field, &QLineEdit::textChanged, this, &VqUnlockViewController::updateControls);
    connect(m_field, &QLineEdit::returnPressed, this, &VqUnlockViewController::submit);
    connect(m_unlockButton, &QPushButton::clicked, this, &VqUnlockViewController::submit);
    // Guarded, as is the callback: a click without a controller or without onCancel does nothing.
    const QPointer<VqUnlockViewController> self(this);
    connect(cancel, &QPushButton::clicked, this, [self] {
        if (self && self->onCancel)
            self->onCancel();
    });
    // Caps lock may have been toggled while another application had the keyboard, and no key event
    // would tell of it here.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    updateCapsLock();
            });
    // The order of the pages matters: the form is index 0 and the loading page index 1, which
    // handleUnlockResult() selects by number.
    m_pages->addWidget(form);

    auto *unlocked = new QWidget(view);
    auto *unlockedColumn = vqOverlayColumn(unlocked, 16, 40);
    unlockedColumn->addWidget(vqLoadingStatusView(unlocked));
    m_pages->addWidget(unlocked);

    // The field takes the focus once the view is on screen.
    QTimer::singleShot(200, this, [self] {
        // The view may have been destroyed within the 200 ms, which leaves m_field null while the
        // controller lives on.
        if (!self || !self->m_field)
            return;
        self->m_field->setFocus(Qt::OtherFocusReason);
        self->updateCapsLock();
    });
    // Sets the first state: an empty field leaves the unlock button disabled.
    updateControls();
    return view;
}

bool VqUnlockViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only looked at. It goes on to the base class, so the key still reaches the
    // field.
    if (watched == m_field && event->type() == QEvent::KeyPress)
        updateCapsLock(vqCapsLockOfKeyEvent(*static_cast<QKeyEvent *>(event)));
    return VqViewControllerBase::eventFilter(watched, event);
}

void VqUnlockViewController::updateCapsLock(const std::optional<bool> &fromEvent)
{
    // The system's indicator wins over the event's bit. When neither is known, the last known
    // state stays.
    const std::optional<bool> indicator = vqCapsLockIndicator();
    if (indicator)
        m_capsLockOn = *indicator;
    else if (fromEvent)
        m_capsLockOn = *fromEvent;
    if (m_capsRow)
        m_capsRow->setVisible(m_capsLockOn);
}

void VqUnlockViewController::updateControls()
{
    // The field stands for the whole form: its siblings are created and destroyed with the same
    // view, so they are not tested one by one.
    if (!m_field)
        return;
    // Locked during an attempt, so the text cannot change until the result has cleared it.
    m_field->setEnabled(!m_unlocking);
    m_unlockButton->setEnabled(!m_field->text().isEmpty() && !m_unlocking);
    m_smallSpinner->setVisible(m_unlocking);
    // The error red, darkened or lightened until it reads on the form's own background,
    // in the light look and the dark one.
    QPalette red = m_error->palette();
    // Computed from the fixed red each time, not from the label's present colour, so repeated
    // calls do not drift and a changed background is followed.
    red.setColor(QPalette::WindowText,
                 folvaraReadableOn(QColor(0xd7, 0x26, 0x1e), red.color(QPalette::Window)));
    m_error->setPalette(red);
    m_error->setVisible(m_errorMessage.has_value());
    m_error->setText(m_errorMessage.value_or(QString()));
}

void VqUnlockViewController::submit()
{
    // Return in the field comes here without passing the button, so the button's disabled state
    // alone would not stop an empty or a second attempt. After a success no further attempt
    // starts.
    if (!m_field || m_field->text().isEmpty() || m_unlocking || m_succeeded)
        return;
    m_unlocking = true;
    m_errorMessage.reset();
    const QString typed = m_field->text();
    // Building from pointer and length copies the characters; a plain assignment would share the
    // field's buffer.
    QString password(typed.constData(), typed.size());
    updateControls();
    const QPointer<VqUnlockViewController> self(this);
    // Copied on the main thread, so the task never reads the controller's member, which may be
    // replaced or destroyed meanwhile.
    const std::function<bool(const QString &)> attempt = onUnlock;
    // On Qt's global pool, which the application's end waits for: an attempt still running
    // when the user quits ends before the program's singletons are torn down.
    QThreadPool::globalInstance()->start([self, attempt, password]() mutable {
        // Without a callback the attempt counts as a wrong password.
        const bool unlocked = attempt ? attempt(password) : false;
        wipe(password);
        // Posted to the application object, which exists even if the controller has gone. The
        // guarded pointer is tested on the main thread, where the controller is used.
        QMetaObject::invokeMethod(
            qApp,
            [self, unlocked] {
                if (self)
                    self->handleUnlockResult(unlocked);
            },
            Qt::QueuedConnection);
    });
}

void VqUnlockViewController::handleUnlockResult(bool unlocked)
{
    // Cleared first, so that updateControls() enables the field again; a disabled field would not
    // accept the focus set at the end.
    m_unlocking = false;
    if (!m_field)
        return;
    if (unlocked) {
        m_succeeded = true;
        m_pages->setCurrentIndex(1);
    } else {
        m_errorMessage = vqLocalized(QStringLiteral("unlock.wrongPassword"));
    }
    // The typed text goes either way; the field's own copy is the last one.
    QString typed = m_field->text();
    // Clearing emits textChanged and so already runs updateControls() once; the error message is
    // set before it for that reason. The string taken above keeps the characters reachable for the
    // wipe.
    m_field->clear();
    wipe(typed);
    updateControls();
    if (!unlocked)
        m_field->setFocus(Qt::OtherFocusReason);
}
