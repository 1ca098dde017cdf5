#pragma once

#include "Libs/UI/Views/vq-view-controller.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

// The destination area's empty state: a headline, a line under it and a link to the help
// page about importing while the library has no documents; while it has some that a filter
// leaves out, what the filter is and how to see the rest. Main thread.
class QKPlaceholderViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKPlaceholderViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                         QObject *parent = nullptr);

    QLabel *textField() const { return m_textField; }
    QLabel *sublineTextField() const { return m_sublineTextField; }
    QPushButton *helpButton() const { return m_help; }

    // The filter's description ("Starred", "Office – “toner”") while the library has documents
    // that it leaves out; none while the library has no documents.
    void setFilterDescription(const std::optional<QString> &description);

    // The help page about importing: "/help?ref=folvara-space#import" on the product's site.
    static QUrl helpPageUrl();
    void doOpenHelpPage();

protected:
    QWidget *loadView() override;

private:
    void showTexts();

    std::optional<QString> m_filter;
    QPointer<QPushButton> m_help;
    QPointer<QLabel> m_textField;
    QPointer<QLabel> m_sublineTextField;
};
