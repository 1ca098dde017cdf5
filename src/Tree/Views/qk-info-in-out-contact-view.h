#pragma once

#include "Libs/UI/Views/app-doc-type-segmented-control.h"

#include <QCheckBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ContactSchema;

// A contact's default document kind: a check box (on while the contact has one) and the
// debit/credit/document segments, disabled and half transparent while it has none. A choice
// is saved at once. An unknown kind shows as credit. Main thread, on the contact's context.
class QKInfoInOutContactView : public QWidget
{
    Q_OBJECT
public:
    explicit QKInfoInOutContactView(std::shared_ptr<ContactSchema> schema,
                                    QWidget *parent = nullptr);
    ~QKInfoInOutContactView() override;

    // The segment index for a stored kind uid, and the uid a segment stores.
    static int segmentForDoctype(const std::optional<QString> &doctype);
    static QString doctypeForSegment(int segment);

    QCheckBox *checkBox() const { return m_checkBox; }
    AppDocTypeSegmentedControl *segmentedControl() const { return m_segments; }

private:
    void store(const std::optional<QString> &doctype);
    void refresh();

    std::shared_ptr<ContactSchema> m_schema;
    QPointer<QCheckBox> m_checkBox;
    QPointer<AppDocTypeSegmentedControl> m_segments;
};
