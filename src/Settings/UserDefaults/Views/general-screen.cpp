/*
 * Builds the General pane once, in the constructor: it creates the controls, binds them to members
 * of m_defaults and places them in three sections of a SettingsContainer. From then on the
 * connections do the work, and there is no save or load step. The update check lies outside the
 * pane, in one function shared by the whole process, which setUpdateCheck replaces.
 */
#include "Settings/UserDefaults/Views/general-screen.h"

#include "Libs/Extensions/help-link.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/UserDefaults/Views/defaults-binding.h"
#include "Settings/UserDefaults/Views/settings-container.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using platform::lc;

namespace {

// A local static is created at first use, so setUpdateCheck works however early it is called. The
// reference lets the setter assign to it.
GeneralScreen::UpdateCheck &updateCheck()
{
    static GeneralScreen::UpdateCheck check;
    return check;
}

// Adding an item to the layout makes the box its parent. That gives the explanations, which are
// made without a parent here, an owner.
QWidget *column(QWidget *parent, std::initializer_list<QWidget *> items)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Wrapped explanations take the column's width, so their height fits it; controls keep
    // their own width.
    for (QWidget *item : items)
        layout->addWidget(item, 0, qobject_cast<QLabel *>(item) ? Qt::Alignment() : Qt::AlignLeft);
    return box;
}

// Each item pairs a text key with the number that is stored for it, not its position. Keep the
// numbers when items are reordered, or values already stored will select another item.
QComboBox *menuOf(QWidget *parent, std::initializer_list<std::pair<const char *, qint64>> items)
{
    auto *menu = new QComboBox(parent);
    for (const auto &[key, value] : items)
        menu->addItem(lc(QString::fromLatin1(key)), QVariant::fromValue(value));
    return menu;
}

} // namespace

void GeneralScreen::setUpdateCheck(UpdateCheck check)
{
    updateCheck() = std::move(check);
}

GeneralScreen::GeneralScreen(QWidget *parent) : QWidget(parent)
{
    auto *container = new SettingsContainer(contentWidth, this);

    m_reminder = new QCheckBox(lc(QStringLiteral("g.reminder")), container);
    bindDefault(m_reminder, m_defaults.reminderActive);
    m_reminderRow = new QWidget(container);
    auto *phrase = new QHBoxLayout(m_reminderRow);
    phrase->setContentsMargins(0, 0, 0, 0);
    m_endOf = menuOf(m_reminderRow, {{"g.reminder.begin", 0}, {"g.reminder.end", 1}});
    m_endOf->setAccessibleName(lc(QStringLiteral("g.reminder")));
    m_period = menuOf(m_reminderRow,
                      {{"g.reminder.week", 0}, {"g.reminder.month", 1}, {"g.reminder.quarter", 2}});
    m_period->setAccessibleName(lc(QStringLiteral("g.reminder")));
    // Bind only after the items are in: the binding at once looks for the item with the stored
    // value. A stored period of 2 selects the quarter.
    bindDefault(m_endOf, m_defaults.reminderEndOf);
    bindDefault(m_period, m_defaults.reminderPeriod);
    phrase->addWidget(m_endOf);
    phrase->addWidget(new QLabel(lc(QStringLiteral("g.reminder.of")), m_reminderRow));
    phrase->addWidget(m_period);
    phrase->addStretch(1);
    // Off, the row keeps its stored values and shows them again when turned on.
    m_reminderRow->setEnabled(m_reminder->isChecked());
    // toggled reports changes only, so the state at the start is set separately above. A change of
    // the key made elsewhere gets here too, because the binding calls setChecked.
    connect(m_reminder, &QCheckBox::toggled, m_reminderRow, &QWidget::setEnabled);
    container->addSection(
        m_reminder,
        column(container,
               {m_reminderRow,
                SettingsContainer::makeExplanation(lc(QStringLiteral("g.reminder.description")))}));

    m_cleanup = new QCheckBox(lc(QStringLiteral("g.tempFolderCleanup")), container);
    bindDefault(m_cleanup, m_defaults.tempFolderCleanup);
    container->addSection(m_cleanup,
                          column(container,
                                 {SettingsContainer::makeExplanation(
                                     lc(QStringLiteral("g.tempFolderCleanup.description")))}));

    m_check = new QPushButton(lc(QStringLiteral("g.updates.check")), container);
    // The function is looked up at each click, so one installed after the pane was built is still
    // used.
    connect(m_check, &QPushButton::clicked, this, [] {
        // The updater adds the beta feed itself while the application is in beta mode.
        if (updateCheck())
            updateCheck()(false);
    });
    m_automatic = new QCheckBox(lc(QStringLiteral("g.updates.automatic")), container);
    bindDefault(m_automatic, m_defaults.automaticUpdates);
    m_beta = new QCheckBox(lc(QStringLiteral("g.updates.beta")), container);
    bindDefault(m_beta, m_defaults.beta);
    auto *website = new QLabel(container);
    const QString address = vqProductPageAddress(u"/help?ref=app#settings");
    // Escaping keeps an ampersand or quote from breaking the markup. Both places are filled in one
    // arg call, so a sequence such as %20 in the address is not taken for a place marker.
    website->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(address.toHtmlEscaped(), lc(QStringLiteral("g.updates.website")).toHtmlEscaped()));
    // The keyboard flag lets the link be reached and opened without a mouse.
    website->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(website, &QLabel::linkActivated, this,
            [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
    container->addSection(
        lc(QStringLiteral("g.updates")),
        column(container,
               {m_check, m_automatic, m_beta,
                SettingsContainer::makeExplanation(lc(QStringLiteral("g.updates.description"))),
                website}));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);
}
