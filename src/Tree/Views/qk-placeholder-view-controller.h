#pragma once

#include "Libs/UI/Views/vq-view-controller.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>

// The destination area's empty state: a headline, a line under it and a link to the help
// page about importing. Main thread.
class QKPlaceholderViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKPlaceholderViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                         QObject *parent = nullptr);

    QLabel *textField() const { return m_textField; }
    QLabel *sublineTextField() const { return m_sublineTextField; }

    // The help page about importing: "/help?ref=folvara-space#import" on the product's site.
    static QUrl helpPageUrl();
    void doOpenHelpPage();

protected:
    QWidget *loadView() override;

private:
    QPointer<QLabel> m_textField;
    QPointer<QLabel> m_sublineTextField;
};
