#pragma once

#include "Database/CoreData/safe-array-controller.h"
#include "Platform/Store/managed-object.h"
#include "SidebarRight/Props/combo-completion.h"

#include <QComboBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QStringListModel;

// A combo box over the records of a library list (contacts, categories): typing completes the
// text with the first title that begins with it and narrows the drop-down list to the titles
// that contain it, ignoring case and diacritics. Ending the edit chooses the record with that
// title, makes one when there is none (the list's entity, in the record's context) and stores
// its uid at the key path of the represented record; blanks clear the value. With an action
// set, ending the edit calls the action instead.
//
// The box follows the represented record's value and the list's changes. A locked document is
// never written. Main thread only.
class QKComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QKComboBox(QWidget *parent = nullptr);
    ~QKComboBox() override;

    // Weak. The list's entity becomes the entity of new records.
    void setArrayController(VqSafeArrayController *controller);
    VqSafeArrayController *arrayController() const { return m_arrayController; }

    void setRepresentedObject(const platform::ManagedObjectPtr &object, const QString &keyPath);
    const platform::ManagedObjectPtr &representedObject() const { return m_object; }
    const QString &keyPath() const { return m_keyPath; }
    const std::optional<QString> &entityName() const { return m_entityName; }
    void setEntityName(const std::optional<QString> &name) { m_entityName = name; }
    const QString &titleName() const { return m_titleName; }

    using Action = std::function<void(QKComboBox *)>;
    void setAction(Action action) { m_action = std::move(action); }

    const QKComboCompletion &completion() const { return m_completion; }
    // The titles of the drop-down list now.
    QStringList offeredTitles() const;

    // Ends the edit with `text` as the user left it (what losing the focus or Return does).
    void commitValue(const QString &text);
    // Shows the represented record's value now.
    void updateStringValue();

private:
    void reloadTitles();
    void reloadList();
    void textEdited(const QString &text);
    void addObservers();
    void removeObservers();
    platform::ManagedObjectPtr recordForTitle(const QString &title) const;

    QPointer<VqSafeArrayController> m_arrayController;
    QList<QMetaObject::Connection> m_listConnections;
    platform::ManagedObjectPtr m_object;
    QString m_keyPath;
    std::optional<QString> m_entityName;
    QString m_titleName = QStringLiteral("title");
    std::optional<platform::ManagedObject::ObserverId> m_observer;
    Action m_action;
    QKComboCompletion m_completion;
    QStringListModel *m_model = nullptr;
    QString m_lastText;
    bool m_updating = false;
};
