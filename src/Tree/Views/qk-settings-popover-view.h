#pragma once

#include "Platform/Store/managed-object.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class BaseSchema;
#include "Libs/UI/Views/vq-lazy-text-field.h"

#include <QPushButton>

class QVBoxLayout;

// What the item settings popover of a contact, category or tag row edits: title and comment,
// for a contact also its default document kind, IBAN and VAT ID; and the buttons Archive (or
// Unarchive), Delete and OK (Ctrl+Return). A field is saved when it loses the focus with a
// changed text and when the panel closes with one; IBAN and VAT ID are stored without white
// space, in upper case, and shown as stored. A record that is deleted, or has left its
// context, shows only the buttons, and nothing is written to it. Main thread, on the record's
// context (the library's main context).
class QKSettingsPopoverView : public QWidget
{
    Q_OBJECT
public:
    explicit QKSettingsPopoverView(std::shared_ptr<BaseSchema> schema, QWidget *parent = nullptr);
    ~QKSettingsPopoverView() override;

    // Closes the panel; by default nothing.
    std::function<void()> closeAction = [] {};

    const std::shared_ptr<BaseSchema> &schema() const { return m_schema; }
    VqLazyTextField *titleField() const { return m_title; }
    VqLazyTextField *commentField() const { return m_comment; }
    VqLazyTextField *ibanField() const { return m_iban; }
    VqLazyTextField *vatIdField() const { return m_vatId; }
    QPushButton *archiveButton() const { return m_archive; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *okButton() const { return m_ok; }
    // Whether the record can be edited: it is in a context and not deleted.
    bool isEditable() const;

    // Hands a changed field to the record before the panel goes.
    void commitPendingEdits();

    void doArchive();
    void doDelete();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void buildFields(QVBoxLayout *layout);
    void removeFields();
    void updateArchiveTitle();
    // Writes `change` into the record and saves; skipped for a record that cannot be edited.
    void save(const std::function<void()> &change);
    // Stores the text cleaned as IBAN and VAT ID are kept; the stored value.
    QString storeCompact(QStringView key, const QString &text);

    std::shared_ptr<BaseSchema> m_schema;
    QPointer<QWidget> m_fields;
    QPointer<VqLazyTextField> m_title;
    QPointer<VqLazyTextField> m_comment;
    QPointer<VqLazyTextField> m_iban;
    QPointer<VqLazyTextField> m_vatId;
    QPointer<QPushButton> m_archive;
    QPointer<QPushButton> m_delete;
    QPointer<QPushButton> m_ok;
    std::vector<platform::ManagedObject::ObserverId> m_observers;
};
