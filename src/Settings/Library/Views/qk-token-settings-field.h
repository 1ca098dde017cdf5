#pragma once

#include "Platform/AppKit/token-field.h"
#include "Platform/Store/managed-object.h"

// The template fields of the library settings: literals as text, tokens as chips whose menu
// chooses the token's option (when it has two or more). Copy, paste and drag carry the
// archived template text under "QKTokenInfo", so a pasted or dropped token is a copy.
class QKTokenSettingsField : public platform::TokenField
{
    Q_OBJECT

public:
    explicit QKTokenSettingsField(QWidget *parent = nullptr);

    static inline const QString pasteboardType = QStringLiteral("QKTokenInfo");

    // Shows the template stored under `key` of the record and stores every edit there as
    // archived text; a change arriving from elsewhere shows at once.
    void bindTemplate(platform::ManagedObjectPtr record, const QString &key);

protected:
    QKTokenSettingsField(bool readOnly, QWidget *parent);
};

// A palette of tokens to drag into template fields: not editable, no menus, chips titled with
// the tokens' titles.
class QKTokenSettingsReadOnlyField : public QKTokenSettingsField
{
    Q_OBJECT

public:
    explicit QKTokenSettingsReadOnlyField(QWidget *parent = nullptr);
};
