#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"
#include "SidebarRight/Props/Views/info-field-support.h"

#include <QLineEdit>
#include <QPointer>

class DocumentSchema;

// The contact or the category row of the info panel: the title of the document's record,
// completed from the live records of the document's library. Ending the edit assigns the
// record with that title (made when new); an empty contact clears it, an empty category
// keeps it. Main thread.
class QKInfoRecordTitleField : public VqViewControllerBase
{
    Q_OBJECT
public:
    enum class Kind { contact, category };

    QKInfoRecordTitleField(Kind kind, std::shared_ptr<QKFolvaraLibrary> library,
                           QObject *parent = nullptr);
    ~QKInfoRecordTitleField() override;

    QLineEdit *textField() const { return m_field; }
    // The titles offered while typing: the live, not archived records, sorted by title.
    QStringList offeredTitles() const;
    // The edit's end: assigns what the field holds.
    void doSetValue();

protected:
    QWidget *loadView() override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    std::shared_ptr<DocumentSchema> document() const;
    void updateStringValue();

    Kind m_kind;
    QPointer<QLineEdit> m_field;
    DocumentKeyObservers m_observers;
};

class QKInfoContact : public QKInfoRecordTitleField
{
    Q_OBJECT
public:
    explicit QKInfoContact(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                           QObject *parent = nullptr)
        : QKInfoRecordTitleField(Kind::contact, std::move(library), parent)
    { }
};

class QKInfoCategory : public QKInfoRecordTitleField
{
    Q_OBJECT
public:
    explicit QKInfoCategory(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                            QObject *parent = nullptr)
        : QKInfoRecordTitleField(Kind::category, std::move(library), parent)
    { }
};
