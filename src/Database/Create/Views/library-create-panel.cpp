/*
 * Lays out a save panel around a form supplied by the caller: name and folder fields, the form in
 * a scroll area, an error line and the buttons. Confirming runs accept(), which checks the
 * location first and asks the validator second, shows the first refusal and closes only if neither
 * objects. The result is read through url(), which is put together from the fields at each call.
 * When the form's layout changes, an event filter has the scroll area's least height fitted anew.
 */
#include "Database/Create/Views/library-create-panel.h"

#include "Database/Create/library-location.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/path-component.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int maximumColumnWidth = 720;
constexpr int minimumFormHeight = 240;
constexpr int minimumFieldWidth = 260;

// A short form keeps no empty band below it; a tall one scrolls from the least height on.
int leastFormHeight(const QWidget &form)
{
    // A form that wants 180 pixels gets 180; one that wants 600 gets 240 and scrolls.
    return std::min(minimumFormHeight, form.sizeHint().height());
}

} // namespace

QString vqLibraryPackageExtension()
{
    // The dot is part of it, so callers append it to names and strip it as it stands.
    return QStringLiteral(".folvara-space");
}

VqLibraryCreatePanel::VqLibraryCreatePanel(QWidget *accessory, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(vqLocalized(QStringLiteral("panel.title")));
    setSizeGripEnabled(true);
    // On a large screen the panel stays a readable column in the middle.
    auto *outer = new QHBoxLayout(this);
    auto *column = new QWidget;
    column->setMaximumWidth(maximumColumnWidth);
    outer->addWidget(column);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *location = new QFormLayout;
    location->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = new QLineEdit;
    m_name->setMinimumWidth(minimumFieldWidth);
    location->addRow(vqLocalized(QStringLiteral("panel.name")), m_name);
    auto *folderRow = new QHBoxLayout;
    m_folder = new QLineEdit;
    m_folder->setMinimumWidth(minimumFieldWidth - 80);
    m_choose = new QPushButton(vqLocalized(QStringLiteral("panel.choose")));
    // Buttons in a dialog are auto-default unless told otherwise; with focus here, Enter would
    // open the folder chooser instead of confirming.
    m_choose->setAutoDefault(false);
    connect(m_choose, &QPushButton::clicked, this, &VqLibraryCreatePanel::chooseFolder);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_choose);
    location->addRow(vqLocalized(QStringLiteral("panel.where")), folderRow);
    layout->addLayout(location);

    // The form can be taller than a small screen: it scrolls rather than being cut off.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(accessory);
    // As wide as the form needs, so that nothing of it is cut; its height scrolls.
    scroll->setMinimumWidth(accessory->minimumSizeHint().width()
                            + scroll->verticalScrollBar()->sizeHint().width());
    scroll->setMinimumHeight(leastFormHeight(*accessory));
    layout->addWidget(scroll, 1);
    m_form = accessory;
    m_scroll = scroll;
    // Layout requests are sent to the form and not to the panel, so the panel has to listen in on
    // it.
    accessory->installEventFilter(this);

    m_error = new QLabel;
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: rgb(255, 59, 48);"));
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QDialogButtonBox;
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancel->setText(vqLocalized(QStringLiteral("panel.cancel")));
    m_cancel->setIcon(QIcon());
    m_cancel->setAutoDefault(false);
    m_confirm = buttons->addButton(vqLocalized(QStringLiteral("panel.create")),
                                   QDialogButtonBox::AcceptRole);
    m_confirm->setDefault(true);
    // accept() is overridden below, so a click on the confirm button passes through the checks
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &VqLibraryCreatePanel::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VqLibraryCreatePanel::reject);
    layout->addWidget(buttons);

    // Typing again takes the old refusal away.
    connect(m_name, &QLineEdit::textEdited, m_error, &QLabel::hide);
    connect(m_folder, &QLineEdit::textEdited, m_error, &QLabel::hide);
}

bool VqLibraryCreatePanel::eventFilter(QObject *watched, QEvent *event)
{
    // Queued, because the form handles this event only after the filter has returned; by then its
    // size hint reflects the new layout.
    if (watched == m_form && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &VqLibraryCreatePanel::fitForm, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void VqLibraryCreatePanel::fitForm()
{
    const int wanted = m_form->sizeHint().height();
    int room = wanted;
    // On a screen with 800 usable pixels, a panel 500 high with a scroll area of 300 uses 200 for
    // everything else, leaving room for 600. A form that wants 700 then gets 600, and one that
    // wants 400 gets 400. Until the panel is visible the form's wish counts unreduced.
    if (const QScreen *shown = screen(); shown && isVisible())
        room = shown->availableGeometry().height() - (height() - m_scroll->height());
    // The lower bound wins over the room: with only 150 left, a form that wants 700 still gets
    // 240.
    const int formHeight = std::max(leastFormHeight(*m_form), std::min(wanted, room));
    // Stops here when nothing changes, so that a repeated layout request does not set off more
    // layout work.
    if (m_scroll->minimumHeight() == formHeight)
        return;
    m_scroll->setMinimumHeight(formHeight);
    // Only ever grows the panel; a larger size that the user dragged it to is kept.
    if (height() < sizeHint().height())
        resize(width(), sizeHint().height());
}

void VqLibraryCreatePanel::setPrompt(const QString &prompt)
{
    m_confirm->setText(prompt);
}

void VqLibraryCreatePanel::setDirectory(const QString &folder)
{
    m_folder->setText(QDir::toNativeSeparators(folder));
}

QString VqLibraryCreatePanel::directory() const
{
    // "/home/me//docs/ " becomes "/home/me/docs". An empty field stays empty, which
    // locationError() refuses.
    return QDir::cleanPath(QDir::fromNativeSeparators(m_folder->text().trimmed()));
}

void VqLibraryCreatePanel::setNameFieldStringValue(const QString &name)
{
    m_name->setText(name);
}

QString VqLibraryCreatePanel::nameFieldStringValue() const
{
    return m_name->text();
}

QUrl VqLibraryCreatePanel::url() const
{
    // Trims just as locationError() does, so the name that was checked is the name used. The
    // extension is added only if it is not there yet.
    QString name = m_name->text().trimmed();
    if (m_package && !name.endsWith(vqLibraryPackageExtension()))
        name += vqLibraryPackageExtension();
    return QUrl::fromLocalFile(QDir(directory()).filePath(name));
}

QString VqLibraryCreatePanel::errorText() const
{
    // isHidden() and not isVisible(), which would also be false for a shown error while the panel
    // itself is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

std::optional<QString> VqLibraryCreatePanel::locationError() const
{
    const QString name = m_name->text().trimmed();
    // A package name that consists of the extension alone has nothing in front of it and counts as
    // empty.
    if (name.isEmpty() || (m_package && name == vqLibraryPackageExtension()))
        return vqLocalized(QStringLiteral("s.nameEmpty"));
    if (!vqIsSafePathComponent(name))
        return vqLocalizedFormat(QStringLiteral("s.nameInvalid"), {name});
    const QString folder = directory();
    // Tested before the write check, so that a missing folder gets its own message.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return vqLocalizedFormat(QStringLiteral("s.folderMissing"), {folder});
    if (!vqFolderTakesNewFiles(folder))
        return vqLocalizedFormat(QStringLiteral("s.folderNotWritable"), {folder});
    return std::nullopt;
}

void VqLibraryCreatePanel::accept()
{
    std::optional<QString> error = locationError();
    // The validator is asked only about a location that has passed, so it gets a url() with a
    // usable name and folder.
    if (!error && m_validator)
        error = m_validator(url());
    if (error) {
        showError(*error);
        // Returning without the base call keeps the panel open with the user's entries.
        return;
    }
    m_error->hide();
    QDialog::accept();
}

void VqLibraryCreatePanel::showError(const QString &text)
{
    m_error->setText(text);
    m_error->show();
}

void VqLibraryCreatePanel::chooseFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(
        this, vqLocalized(QStringLiteral("panel.where")), directory(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // An empty result means the chooser was cancelled; folder and error then stay as they are.
    if (!chosen.isEmpty()) {
        setDirectory(chosen);
        // setDirectory() does not emit textEdited, so the old refusal is hidden here.
        m_error->hide();
    }
}
