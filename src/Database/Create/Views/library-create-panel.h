#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// The save panel of the library creation dialog: a name, the folder it goes into, the creation
// form below them, and Cancel and the confirm button. Confirming checks the location before it
// lets the panel end: a name is given and names one item, the folder exists and takes new
// files, and the validator (the password check of the request) agrees. A refusal shows its
// reason in the panel, which stays open with everything the user typed. Main thread.
//
// With a package as the allowed type, the chosen name always ends in the package extension.
class VqLibraryCreatePanel : public QDialog
{
    Q_OBJECT

public:
    // An error text to show, or none to let the panel end.
    using Validator = std::function<std::optional<QString>(const QUrl &url)>;

    VqLibraryCreatePanel(QWidget *accessory, QWidget *parent = nullptr);

    void setPrompt(const QString &prompt);
    void setDirectory(const QString &folder);
    QString directory() const;
    void setNameFieldStringValue(const QString &name);
    QString nameFieldStringValue() const;
    // True: the name is a package's (the extension is added); false: a plain folder.
    void setAllowsPackage(bool package) { m_package = package; }
    void setValidator(Validator validator) { m_validator = std::move(validator); }

    // The location the panel names: the folder and the name, with the package extension.
    QUrl url() const;
    // The reason of the last refusal, empty while there is none.
    QString errorText() const;

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *folderField() const { return m_folder; }
    QPushButton *chooseFolderButton() const { return m_choose; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

public Q_SLOTS:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Grows the form's area to the form's height, as far as the screen allows, so that rows
    // shown later (the password fields) do not hide behind a scroll bar.
    void fitForm();
    void showError(const QString &text);
    void chooseFolder();
    std::optional<QString> locationError() const;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_choose = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_form = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_package = true;
    Validator m_validator;
};

// The extension of library packages, with its dot.
QString vqLibraryPackageExtension();
