/*
 * Builds three settings pages, each a help section that fill places as the page's only child. The
 * folder and reference pages add a list when there is a library, and their destructors release the
 * object behind it. The banking page only binds text fields to the settings record. The reference
 * page also edits the counter by hand: typed text goes through parseCounter, valid numbers are
 * written to the record, and an observer brings changes from elsewhere back into the field. The
 * field's "invalid" property links these two directions.
 */
#include "Settings/Library/Views/library-settings-pages.h"

#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/help-link.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Views/app-help-label.h"
#include "Settings/Library/Views/app-help-section.h"
#include "Settings/Library/Views/qk-settings-reference.h"
#include "Settings/Library/Views/qk-settings-tracked-folders.h"
#include "Settings/Library/Views/settings-form-rows.h"
#include "Settings/UserDefaults/Views/settings-container.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

using platform::lc;

namespace {

constexpr int folderListHeight = 400;

// Makes the section the page's whole content; the layout gives it the page as parent.
void fill(QWidget *page, QWidget *section)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
}

} // namespace

ObservedFoldersSettingsView::ObservedFoldersSettingsView(
    const std::shared_ptr<QKFolvaraLibrary> &library, QWidget *parent)
    : QWidget(parent)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *info = new QLabel(lc(QStringLiteral("s.observedFoldersInfo")));
    info->setWordWrap(true);
    stack->addWidget(info);
    // Without a library the page shows the explanation alone, and m_folders stays null, which the
    // destructor checks.
    if (library) {
        m_folders = new QKSettingsTrackedFolders(library, this);
        m_folders->view()->setFixedHeight(folderListHeight);
        stack->addWidget(m_folders->view());
    }
    fill(this,
         new AppHelpSection(lc(QStringLiteral("s.observedFolders")), QUrl(vqHelpLink(u"observe")),
                            content, true));
}

// This body runs before QWidget deletes the child widgets, which is what the order of clean-up
// rests on.
ObservedFoldersSettingsView::~ObservedFoldersSettingsView()
{
    // Its clean-up runs while the list it shows still exists.
    if (m_folders)
        m_folders->release();
}

SepaSettingsView::SepaSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                   std::shared_ptr<SettingsSchema> settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    // The fields need only the settings record, so this page is the same with or without a
    // library.
    Q_UNUSED(library);
    using Keys = SettingsSchema::Keys;
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(
        SettingsContainer::makeExplanation(lc(QStringLiteral("s.banking.description"))));
    auto *form = new QFormLayout;
    m_name = settingsform::boundTextField(m_settings, Keys::sSepaDebitorName,
                                          lc(QStringLiteral("s.banking.namePlaceholder")));
    m_iban = settingsform::boundTextField(m_settings, Keys::sSepaDebitorIBAN,
                                          lc(QStringLiteral("s.banking.ibanPlaceholder")));
    m_bic = settingsform::boundTextField(m_settings, Keys::sSepaDebitorBIC,
                                         lc(QStringLiteral("s.banking.bicPlaceholder")));
    form->addRow(lc(QStringLiteral("s.banking.name")), m_name);
    form->addRow(lc(QStringLiteral("IBAN")), m_iban);
    form->addRow(lc(QStringLiteral("BIC")), m_bic);
    stack->addLayout(form);
    fill(this,
         new AppHelpSection(lc(QStringLiteral("s.banking")), QUrl(vqHelpLink(u"setbanking")),
                            content, true));
}

ReferenceFoldersSettingsView::ReferenceFoldersSettingsView(
    const std::shared_ptr<QKFolvaraLibrary> &library, std::shared_ptr<SettingsSchema> settings,
    QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    Q_UNUSED(library);
    // The record is read right away, so `settings` must not be null here, although `library` may
    // be.
    m_counter = new QLineEdit(QString::number(m_settings->sReferenceCounter()));
    m_counter->setAccessibleName(lc(QStringLiteral("s.referenceCountLabel")));
    m_counter->setMaximumWidth(160);
    // textEdited is emitted for the user's typing but not for setText, so a number put in by the
    // observer below does not come back as an edit.
    connect(m_counter, &QLineEdit::textEdited, this, &ReferenceFoldersSettingsView::counterEdited);
    const QString key = SettingsSchema::Keys::sReferenceCounter.toString();
    const auto id = m_settings->addObserver(key, [this](const platform::ManagedObject::Change &) {
        // A counter advanced elsewhere shows, unless the user is correcting a marked text.
        if (!counterMarked())
            m_counter->setText(QString::number(m_settings->sReferenceCounter()));
    });
    // Captures the shared pointer itself: when destroyed is emitted the member m_settings no
    // longer exists, yet the record must still be there to unregister from.
    connect(this, &QObject::destroyed,
            [settings = m_settings, id] { settings->removeObserver(id); });

    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new AppHelpLabel(lc(QStringLiteral("s.referenceCountLabel")),
                                     QStringLiteral("setreference"), m_counter));
    // Only the list below the counter depends on the library; the counter can be edited without
    // it.
    if (library) {
        m_reference = new QKSettingsReference(library, this);
        rows->addWidget(m_reference->view());
    }
    // The final false marks a section without a help topic of its own: no symbol and no highlight,
    // while a click opens the general help page.
    fill(this,
         new AppHelpSection(lc(QStringLiteral("s.referenceSection")),
                            QUrl(settingsform::helpPage()), content, false));
}

// Releases the reference object while the page's child widgets still exist; it is null when the
// page was built without a library.
ReferenceFoldersSettingsView::~ReferenceFoldersSettingsView()
{
    if (m_reference)
        m_reference->release();
}

// Reads a whole decimal number with an optional sign: "12" and "+12" give 12, "-3" gives -3, while
// "", " 12" and "12a" give nullopt.
std::optional<qint64> ReferenceFoldersSettingsView::parseCounter(const QString &text)
{
    // Needed besides the conversion because toLongLong alone would accept surrounding spaces.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = (text.startsWith(QLatin1Char('+')) ? text.mid(1) : text).toLongLong(&ok);
    // Digits can match the pattern and still not fit: 9223372036854775808 is one above the largest
    // qint64, so the conversion fails and the text counts as invalid.
    return ok ? std::optional(value) : std::nullopt;
}

bool ReferenceFoldersSettingsView::counterMarked() const
{
    // A property that was never set reads as false, so a new field starts unmarked.
    return m_counter->property("invalid").toBool();
}

// Runs on every keystroke. An invalid text stays in the field, marked, while the record keeps the
// last valid number: typing "12" and then "12a" leaves 12 stored.
void ReferenceFoldersSettingsView::counterEdited(const QString &text)
{
    const auto value = parseCounter(text);
    // Set before the record is written, so that an observer running during the write already finds
    // the current mark.
    m_counter->setProperty("invalid", !value.has_value());
    m_counter->setStyleSheet(value ? QString()
                                   : QStringLiteral("QLineEdit { border: 1px solid #ff3b30; }"));
    m_counter->setToolTip(value ? QString() : lc(QStringLiteral("s.referenceCountInvalid")));
    // Compares numbers, not texts: with 7 stored, typing "07" writes nothing.
    if (value && *value != m_settings->sReferenceCounter())
        m_settings->setSReferenceCounter(*value);
}
