#pragma once

#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QPointer>

// A field whose content is made anew for each document by createDeclarativeView(): the content
// sits in one hosting view, inset 20 points left and right, made once; a later document only
// replaces what it holds, and the field takes the content's height. Main thread only.
class VqDeclarativeInfoController : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;

    QString nibName() const override { return {}; }
    void setRepresentedObject(const QVariant &value) override;

    QWidget *hostingView() const { return m_hostingView; }
    QWidget *content() const { return m_content; }

protected:
    virtual QWidget *createDeclarativeView(const std::shared_ptr<DocumentSchema> &document) = 0;
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void setupDeclarativeView();
    void updateViewSize();
    // Makes the content again for the shown document (after a change it must show).
    void reloadContent();

private:
    void setContent(QWidget *content);

    QPointer<QWidget> m_hostingView;
    QPointer<QWidget> m_content;
};
