#pragma once

#include "SidebarRight/Props/Views/qk-combo-box.h"
#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QPointer>

// The contact or the category row of the info panel: a combo box over the library's list of
// live records, completing typed titles. Ending the edit assigns the record with that title,
// matched ignoring case and diacritics ("müller" finds "Müller") and made when new (a new
// contact brings its defaults); an empty contact clears it, an empty category keeps it. A
// locked document takes no edit. Main thread.
class QKInfoRecordTitleField : public QKInfoField
{
    Q_OBJECT
public:
    enum class Kind { contact, category };

    QKInfoRecordTitleField(Kind kind, std::shared_ptr<QKFolvaraLibrary> library,
                           QObject *parent = nullptr);

    QString nibName() const override;
    QKComboBox *comboBox() const { return m_comboBox; }
    // The combo box's action: assigns what it holds.
    void doSetValue();

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    // The library's list of the row's records, when the library is the document's own.
    VqSafeArrayController *recordList() const;

    Kind m_kind;
    QPointer<QKComboBox> m_comboBox;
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
