/*
 * Joins the general token field to the archived template text kept in a record. delegateFor
 * supplies the chip texts, the option menu and the format for copy and drag, while bindTemplate
 * uses the same archive functions between the field's value and the stored string. Choosing an
 * option in a chip's menu emits objectValueEdited just as an edit does, and that signal is what
 * stores the template.
 */
#include "Settings/Library/Views/qk-token-settings-field.h"

#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"

#include <QActionGroup>
#include <QMenu>

namespace {

// Gives null for anything that is not a token, such as literal text, so callers also use it as the
// test for a token.
QKTokenPtr tokenOf(const QVariant &value)
{
    return value.canConvert<QKTokenPtr>() ? value.value<QKTokenPtr>() : nullptr;
}

std::optional<QVariantList> decodeElements(const QByteArray &data)
{
    const QVariant value = vqFolvaraDataUnserialize(QString::fromUtf8(data));
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    // A token archived on its own is accepted as a list of one element. Other content gives
    // nullopt, which is distinct from a valid empty list.
    if (tokenOf(value))
        return QVariantList {value};
    return std::nullopt;
}

QMenu *optionMenu(const QVariant &value, platform::TokenField *field)
{
    const QKTokenPtr token = tokenOf(value);
    // A single option is the default presentation: nothing to choose.
    if (!token || token->options().size() < 2)
        return nullptr;
    auto *menu = new QMenu(field);
    auto *group = new QActionGroup(menu);
    for (const QKTokenOption &option : token->options()) {
        QAction *item = menu->addAction(option.title);
        item->setCheckable(true);
        item->setChecked(token->option() == option.id);
        group->addAction(item);
        // The id is copied because the action outlives the loop's `option` reference. setOption
        // changes the token behind the pointer, not the field's list of elements, so the redraw
        // and the edit signal have to be triggered by hand; without the signal a bound template
        // would not be stored.
        QObject::connect(item, &QAction::triggered, field, [field, token, id = option.id] {
            token->setOption(id);
            field->refreshTokens();
            Q_EMIT field->objectValueEdited();
        });
    }
    return menu;
}

platform::TokenField::Delegate delegateFor(bool readOnly)
{
    platform::TokenField::Delegate delegate;
    delegate.displayString = [readOnly](const QVariant &value) {
        const QKTokenPtr token = tokenOf(value);
        if (!token)
            return QString();
        return readOnly ? token->title() : token->displayString();
    };
    if (!readOnly)
        delegate.menuForToken = optionMenu;
    // Set for read-only fields as well, so that palette tokens can be dragged into a template
    // field.
    delegate.mimeType = QKTokenSettingsField::pasteboardType;
    delegate.encode
        = [](const QVariantList &elements) { return vqFolvaraDataSerialize(elements).toUtf8(); };
    delegate.decode = decodeElements;
    return delegate;
}

} // namespace

QKTokenSettingsField::QKTokenSettingsField(QWidget *parent)
    : QKTokenSettingsField(false, parent) { }

QKTokenSettingsField::QKTokenSettingsField(bool readOnly, QWidget *parent)
    : TokenField(delegateFor(readOnly), parent)
{
    setReadOnly(readOnly);
    if (readOnly)
        setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void QKTokenSettingsField::bindTemplate(platform::ManagedObjectPtr record, const QString &key)
{
    auto show = [this, record, key] {
        const QVariant decoded = vqFolvaraDataUnserialize(record->value(key).toString());
        // Anything that does not decode to a list, including an empty or missing value, shows as
        // an empty field.
        setObjectValue(decoded.typeId() == QMetaType::QVariantList ? decoded.toList()
                                                                   : QVariantList());
    };
    show();
    // Shared by the two lambdas below. Storing an edit changes the observed key, and without this
    // flag the observer would load the field again while the user is typing in it.
    auto writing = std::make_shared<bool>(false);
    connect(this, &TokenField::objectValueEdited, this, [this, record, key, writing] {
        *writing = true;
        record->setValue(key, vqFolvaraDataSerialize(objectValue()));
        *writing = false;
    });
    const auto id
        = record->addObserver(key, [show, writing](const platform::ManagedObject::Change &) {
              if (!*writing)
                  show();
          });
    // The observer's callback uses this field through a plain pointer, so it must be removed when
    // the field is destroyed.
    connect(this, &QObject::destroyed, [record, id] { record->removeObserver(id); });
}

QKTokenSettingsReadOnlyField::QKTokenSettingsReadOnlyField(QWidget *parent)
    : QKTokenSettingsField(true, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}
