#pragma once

#include "Platform/Store/managed-object.h"

#include <QString>
#include <initializer_list>
#include <utility>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// Small builders shared by the tabs of the library settings.
namespace settingsform {

// A section with a header link to the help site and a column for its rows; the column's
// layout is returned through `rows`.
QWidget *section(const QString &titleKey, const QString &helpUrl, bool hasSection,
                 QVBoxLayout *&rows);
// A help label row around one control; `labelKey` is looked up in the strings table.
void row(QVBoxLayout *rows, const char *labelKey, const char *anchor, QWidget *control);
// A check box (drawn as a switch or a box: Qt has one control for both) bound to a Boolean
// of the record; its object name is the key.
QCheckBox *boundSwitch(const platform::ManagedObjectPtr &record, QStringView key,
                       const QString &title = {});
// A text field showing a text attribute ("" when it has none) and storing every edit as typed:
// an emptied field stores "", not "no value". A change from elsewhere shows at once.
QLineEdit *boundTextField(const platform::ManagedObjectPtr &record, QStringView key,
                          const QString &placeholder = {});
// A menu of (title, value) items bound to a key of the record.
QComboBox *boundMenu(const platform::ManagedObjectPtr &record, QStringView key,
                     const QList<std::pair<QString, QVariant>> &items);
// The help site's page, "/help".
QString helpPage();

} // namespace settingsform
