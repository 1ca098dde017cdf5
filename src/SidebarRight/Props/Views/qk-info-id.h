#pragma once

#include "SidebarRight/Props/Views/vq-declarative-info-controller.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

// The document's uid in a selectable box with a copy button; in debug mode also its created
// and updated dates (a line whose date is missing is left out).
class QKInfoIDView : public QWidget
{
    Q_OBJECT
public:
    explicit QKInfoIDView(std::shared_ptr<DocumentSchema> document, bool debugMode,
                          QWidget *parent = nullptr);

    QLabel *identifier() const { return m_identifier; }
    QToolButton *copyButton() const { return m_copy; }
    // Puts the uid (or the empty text) on the clipboard as plain text.
    void copyIdentifier();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showIdentifier();

    std::shared_ptr<DocumentSchema> m_document;
    QPointer<QLabel> m_identifier;
    QPointer<QToolButton> m_copy;
};

class QKInfoID : public VqDeclarativeInfoController
{
    Q_OBJECT
public:
    using VqDeclarativeInfoController::VqDeclarativeInfoController;

protected:
    QWidget *createDeclarativeView(const std::shared_ptr<DocumentSchema> &document) override;
};
