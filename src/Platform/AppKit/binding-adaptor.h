#pragma once

#include "Platform/Foundation/value-transformer.h"
#include "Platform/Store/managed-object.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace platform {

// The options of one binding: an optional transformer between the record's value and the
// widget, and the texts shown in place of a value. Placeholders are localised by the layout
// walk, which then binds again with the changed options.
struct BindingOptions
{
    std::shared_ptr<ValueTransformer> transformer;
    std::optional<QString> displayName;
    std::optional<QString> displayPattern;
    std::optional<QString> multipleValuesPlaceholder;
    std::optional<QString> noSelectionPlaceholder;
    std::optional<QString> notApplicablePlaceholder;
    std::optional<QString> nullPlaceholder;
};

// One record key bound to one widget: a line edit or a label shows text, a checkable button
// its checked state, a plain-text edit its text. The widget follows the record's changes;
// a line edit writes back when editing finishes, a checkable button when toggled.
//
// Writing back: an empty text clears the value; a text that the transformer reads as nothing
// keeps the stored value, shows it again and says so (refused(), a tool tip at the widget and
// a warning line), so that a typing slip never erases what was stored. Main thread only, like
// the record's main context. The adaptor is a child of its widget and ends with it.
class BindingAdaptor : public QObject
{
    Q_OBJECT
public:
    // Replaces an existing binding of the same widget.
    static BindingAdaptor *bind(QWidget *widget, ManagedObjectPtr record, const QString &key,
                                BindingOptions options = {});
    static BindingAdaptor *bindingOf(const QWidget *widget);

    ~BindingAdaptor() override;

    QWidget *widget() const { return m_widget; }
    const ManagedObjectPtr &record() const { return m_record; }
    const QString &key() const { return m_key; }
    const BindingOptions &options() const { return m_options; }
    // Unbinds and binds again to the same record and key with other options.
    void rebind(BindingOptions options);
    int rebindCount() const { return m_rebinds; }

    // Shows the record's value in the widget now.
    void refreshWidget();
    // Writes the widget's value into the record (what finishing an edit does). False when
    // the text was refused.
    bool commitWidget();

Q_SIGNALS:
    void refused(const QString &text, const QString &message);

private:
    BindingAdaptor(QWidget *widget, ManagedObjectPtr record, QString key, BindingOptions options);
    void observe();
    void stopObserving();
    QVariant displayValue() const;

    QPointer<QWidget> m_widget;
    ManagedObjectPtr m_record;
    QString m_key;
    BindingOptions m_options;
    ManagedObject::ObserverId m_observer = 0;
    int m_rebinds = 0;
    bool m_writing = false;
};

} // namespace platform
