#pragma once

#include "Libs/UI/Views/qk-segmented-control.h"
#include "SidebarRight/Props/Views/vq-declarative-info-controller.h"

#include <QPointer>

// The kind of the shown document as three segments: debit, credit, document. Choosing one
// changes and saves the document; a locked document's control is dimmed and refuses.
class QKInfoInOutDocView : public QWidget
{
    Q_OBJECT
public:
    explicit QKInfoInOutDocView(std::shared_ptr<DocumentSchema> document,
                                QWidget *parent = nullptr);
    ~QKInfoInOutDocView() override;

    QKSegmentedControl *control() const { return m_control; }
    void showDocumentKind();

private:
    std::shared_ptr<DocumentSchema> m_document;
    QPointer<QKSegmentedControl> m_control;
    QList<quint64> m_observers;
};

class QKInfoInOutDoc : public VqDeclarativeInfoController
{
    Q_OBJECT
public:
    using VqDeclarativeInfoController::VqDeclarativeInfoController;

protected:
    QWidget *createDeclarativeView(const std::shared_ptr<DocumentSchema> &document) override;
};
