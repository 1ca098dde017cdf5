/*
 * Supplies the building blocks of a settings form: titled sections, labelled rows and controls
 * tied to a record. section creates the block and hands out its layout, and row adds a labelled
 * control to that layout. The bound functions each make a control without a parent, name it after
 * its key and connect it to the record, so the caller has to place it in a form that takes it
 * over.
 */
#include "Settings/Library/Views/settings-form-rows.h"

#include "Libs/Extensions/help-link.h"
#include "Platform/AppKit/binding-adaptor.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Views/app-help-label.h"
#include "Settings/Library/Views/app-help-section.h"
#include "Settings/Library/Views/record-choice-binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace settingsform {

QWidget *section(const QString &titleKey, const QString &helpUrl, bool hasSection,
                 QVBoxLayout *&rows)
{
    auto *content = new QWidget;
    // `rows` is an output: whatever the caller had in it is overwritten. The layout belongs to
    // `content`, so the caller fills it but does not delete it.
    rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(8);
    return new AppHelpSection(platform::lc(titleKey), QUrl(helpUrl), content, hasSection);
}

void row(QVBoxLayout *rows, const char *labelKey, const char *anchor, QWidget *control)
{
    // Both strings are read as Latin-1, so keys and anchors must stay within that character set.
    rows->addWidget(new AppHelpLabel(platform::lc(QString::fromLatin1(labelKey)),
                                     QString::fromLatin1(anchor), control));
}

QCheckBox *boundSwitch(const platform::ManagedObjectPtr &record, QStringView key,
                       const QString &title)
{
    auto *box = new QCheckBox(title);
    box->setObjectName(key.toString());
    // A switch without a title of its own would have no name for assistive tools, so the key
    // stands in.
    if (title.isEmpty())
        box->setAccessibleName(key.toString());
    platform::BindingAdaptor::bind(box, record, key.toString());
    return box;
}

QLineEdit *boundTextField(const platform::ManagedObjectPtr &record, QStringView key,
                          const QString &placeholder)
{
    auto *field = new QLineEdit;
    const QString name = key.toString();
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setText(record->value(name).toString());
    // textEdited reports the user's typing but not setText, so a value shown from the record is
    // not written back.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [record, name](const QString &text) { record->setValue(name, text); });
    const auto id
        = record->addObserver(name, [field, record, name](const platform::ManagedObject::Change &) {
              const QString stored = record->value(name).toString();
              // setText moves the cursor to the end, so it is skipped when the change is the
              // field's own. Typing b into "ac" stores "abc"; the observer then finds the same
              // text, and the cursor stays behind the b.
              if (field->text() != stored)
                  field->setText(stored);
          });
    // The callback above holds a plain pointer to the field, so it is removed together with the
    // field.
    QObject::connect(field, &QObject::destroyed, [record, id] { record->removeObserver(id); });
    return field;
}

QComboBox *boundMenu(const platform::ManagedObjectPtr &record, QStringView key,
                     const QList<std::pair<QString, QVariant>> &items)
{
    auto *menu = new QComboBox;
    menu->setObjectName(key.toString());
    for (const auto &[title, value] : items)
        menu->addItem(title, value);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The items must be in place first, because the binding looks for the stored value among them
    // at once. It also clears the selection that the combo box gives its first item when no item
    // matches.
    bindRecordChoice(menu, record, key.toString());
    return menu;
}

QString helpPage()
{
    return vqProductPageAddress(u"/help");
}

} // namespace settingsform
