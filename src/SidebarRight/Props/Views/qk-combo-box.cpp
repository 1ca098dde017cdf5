/*
 * Ties together a controller's records, the completion's titles and one key of the represented
 * record. List changes flow through reloadTitles and reloadList into the drop-down, and typing
 * goes through textEdited. Ending an edit reaches commitValue, which stores a uid, and
 * updateStringValue turns that uid back into a title. m_lastText is the text the next keystroke is
 * compared with, and m_updating marks text being set by code so that textEdited ignores it.
 */
#include "SidebarRight/Props/Views/qk-combo-box.h"

#include "Database/CoreData/safe-array-controller.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Libs/LoggingCommon/logger.h"

#include <QLineEdit>
#include <QStringListModel>

namespace {

const QString uidKey = QStringLiteral("uid");

} // namespace

QKComboBox::QKComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // Completion is ours: Qt's own would fold differently and fill in over ours.
    setCompleter(nullptr);
    // Otherwise Return would add the typed text to the model as an item without a record.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    m_model = new QStringListModel(this);
    setModel(m_model);
    setCurrentIndex(-1);
    connect(lineEdit(), &QLineEdit::textEdited, this, &QKComboBox::textEdited);
    // Text set in code (not typed) is where the next keystroke starts from.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        // QLineEdit's setText clears the modified flag and typing sets it, which tells the two
        // apart.
        if (!lineEdit()->isModified())
            m_lastText = text;
    });
    // Qt sends this for Return and for losing the focus, so one edit may be committed twice;
    // commitValue does not write an unchanged uid again.
    connect(lineEdit(), &QLineEdit::editingFinished, this,
            [this] { commitValue(lineEdit()->text()); });
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_model->rowCount())
            commitValue(m_model->index(index).data().toString());
    });
}

QKComboBox::~QKComboBox()
{
    removeObservers();
}

void QKComboBox::setArrayController(VqSafeArrayController *controller)
{
    // Without this the previous controller would go on refreshing the box.
    for (const QMetaObject::Connection &connection : std::as_const(m_listConnections))
        disconnect(connection);
    m_listConnections.clear();
    m_arrayController = controller;
    // A null controller leaves m_entityName as it was, so the shown record can still be looked up
    // by its entity.
    if (controller) {
        m_entityName = controller->entityName();
        const auto changed = [this] {
            reloadTitles();
            updateStringValue();
        };
        m_listConnections = {
            connect(controller, &QAbstractItemModel::modelReset, this, changed),
            connect(controller, &QAbstractItemModel::rowsInserted, this, changed),
            connect(controller, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(controller, &QAbstractItemModel::dataChanged, this, changed),
            connect(controller, &QAbstractItemModel::layoutChanged, this, changed),
        };
    }
    reloadTitles();
    updateStringValue();
}

void QKComboBox::setRepresentedObject(const platform::ManagedObjectPtr &object,
                                      const QString &keyPath)
{
    // Has to happen while m_object is still the old record, because the observer id belongs to
    // that one.
    if (m_object)
        removeObservers();
    m_keyPath = keyPath;
    m_object = object;
    if (m_object)
        addObservers();
    else
        updateStringValue();
}

QStringList QKComboBox::offeredTitles() const
{
    return m_model->stringList();
}

void QKComboBox::reloadTitles()
{
    QStringList titles;
    if (m_arrayController) {
        // Every record adds one title, even an empty one, in the controller's order.
        // recordForTitle uses the completion's index directly on arrangedObjects, so skipping a
        // record would shift the match to a wrong one.
        for (const auto &record : m_arrayController->arrangedObjects())
            titles.append(record->value(m_titleName).toString());
    }
    m_completion.setTitles(titles);
    reloadList();
}

void QKComboBox::reloadList()
{
    // Replacing the list resets the box's current item, which would empty the text being
    // typed; the text and its selection are put back.
    QLineEdit *edit = lineEdit();
    const QString text = edit->text();
    const int start = edit->selectionStart();
    const int length = edit->selectionLength();
    const int cursor = edit->cursorPosition();
    m_updating = true;
    m_model->setStringList(m_completion.offeredTitles());
    setCurrentIndex(-1);
    edit->setText(text);
    // selectionStart is -1 when nothing is selected; then only the cursor is put back. Setting a
    // selection moves the cursor by itself.
    if (start >= 0)
        edit->setSelection(start, length);
    else
        edit->setCursorPosition(cursor);
    m_updating = false;
}

void QKComboBox::textEdited(const QString &text)
{
    if (m_updating)
        return;
    // Typing at the end of what the user typed before (over the completion proposed): complete.
    // Anything else (deleting, replacing): the text only filters the list, so that letters
    // can be taken away.
    const bool appended = text.size() > m_lastText.size() && text.startsWith(m_lastText);
    // After "An", the text "Ann" counts as appended, while "A" or "Bn" does not.
    if (!appended) {
        m_completion.setPartialString(text);
        reloadList();
        m_lastText = text;
        return;
    }
    // The completion takes the text first, since reloadList fills the drop-down from its state.
    const std::optional<QString> completed = m_completion.completedString(text);
    reloadList();
    QLineEdit *edit = lineEdit();
    m_updating = true;
    if (completed) {
        edit->setText(*completed);
        // Selects only the proposed part: "Ann" completed to "Annabel" selects 4 characters from
        // position 3, so the next key types over "abel".
        edit->setSelection(int(text.size()), int(completed->size() - text.size()));
    } else if (m_completion.partialString() && edit->text() != *m_completion.partialString()) {
        edit->setText(*m_completion.partialString());
    }
    m_updating = false;
    // Has to come last: setText above made the textChanged handler store the whole completed text.
    // With "Annabel" kept here, typing "Anna" next would look like a deletion and stop completing.
    m_lastText = text;
}

platform::ManagedObjectPtr QKComboBox::recordForTitle(const QString &title) const
{
    if (!m_arrayController)
        return nullptr;
    const int index = m_completion.indexOfFoldedEqual(title);
    const auto &arranged = m_arrayController->arrangedObjects();
    // Covers both no match and a controller that has changed since the titles were loaded.
    if (index < 0 || index >= int(arranged.size()))
        return nullptr;
    return arranged.at(index);
}

void QKComboBox::commitValue(const QString &text)
{
    // An action replaces everything below, including the lock check and the write.
    if (m_action) {
        m_action(this);
        return;
    }
    if (!m_object || m_keyPath.isEmpty())
        return;
    if (const auto document = std::dynamic_pointer_cast<DocumentSchema>(m_object);
        document && document->vqIsLocked()) {
        // Puts the stored title back in place of the refused text.
        updateStringValue();
        return;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // An already empty value is not written again, which avoids a needless change on the
        // record.
        if (m_object->value(m_keyPath).isValid())
            m_object->setValue(m_keyPath, QVariant());
        return;
    }
    platform::ManagedObjectPtr chosen = recordForTitle(trimmed);
    // Creating a record needs both an entity name and a context. If the insert throws, the error
    // is logged, nothing is written and the typed text stays in the box.
    if (!chosen && m_entityName && m_object->managedObjectContext()) {
        try {
            chosen = vqInsertRecordObject(*m_object->managedObjectContext(), *m_entityName,
                                          std::nullopt, trimmed);
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("#combo no new %1 \"%2\": %3")
                                .arg(*m_entityName, trimmed, QString::fromUtf8(error.what())));
        }
    }
    if (!chosen)
        return;
    const QVariant uid = chosen->value(uidKey);
    // Writing only a different uid keeps a repeated commit from changing the record.
    if (m_object->value(m_keyPath) != uid)
        m_object->setValue(m_keyPath, uid);
    // Shows the record's own spelling at once: "acme" typed for a record titled "Acme" turns into
    // "Acme".
    updateStringValue();
}

// Resolves the stored uid to a title, first among the controller's records and then by a fetch
// through the entity name. If there is no object, context, key or matching record, the text
// becomes empty.
void QKComboBox::updateStringValue()
{
    QString text;
    if (m_object && m_object->managedObjectContext() && !m_keyPath.isEmpty()) {
        const QVariant value = m_object->value(m_keyPath);
        const QString uid = value.toString();
        if (!uid.isEmpty()) {
            platform::ManagedObjectPtr record;
            if (m_arrayController) {
                for (const auto &candidate : m_arrayController->arrangedObjects()) {
                    if (candidate->value(uidKey).toString() == uid) {
                        record = candidate;
                        break;
                    }
                }
            }
            // Reached when the list is absent or does not hold the record; records marked deleted
            // are left out.
            if (!record && m_entityName)
                record = vqGetRecordObject(
                    m_object->managedObjectContext(), *m_entityName,
                    platform::Predicate::fromFormat(u"(deleted_ <> TRUE) AND uid = %@", {uid}));
            if (record)
                text = record->value(m_titleName).toString();
        }
    }
    m_lastText = text;
    m_updating = true;
    // Comes before setText because dropping the current item can empty the line edit.
    setCurrentIndex(-1);
    lineEdit()->setText(text);
    m_updating = false;
}

void QKComboBox::addObservers()
{
    // The observer reports only later changes, so the present value is shown here.
    updateStringValue();
    // Records may change on other paths of the same queue; the text follows after the change.
    QPointer<QKComboBox> self(this);
    m_observer = m_object->addObserver(m_keyPath, [self](const platform::ManagedObject::Change &) {
        if (self)
            QMetaObject::invokeMethod(self, &QKComboBox::updateStringValue, Qt::QueuedConnection);
    });
}

void QKComboBox::removeObservers()
{
    if (m_object && m_observer)
        m_object->removeObserver(*m_observer);
    // Resetting the id makes a second call harmless; m_object itself is kept.
    m_observer.reset();
}
