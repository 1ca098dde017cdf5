/*
 * Keeps one widget and one key of a record in step. bind() replaces the widget's former adaptor
 * and stores the new one in a widget property, where bindingOf() finds it. Record changes reach
 * refreshWidget(), which gets its value through displayValue(); edits reach commitWidget(), which
 * converts them back, stores them and shows the result again. m_writing is raised around writes in
 * both directions, so that the adaptor's own write does not come back as a change.
 */
#include "Platform/AppKit/binding-adaptor.h"

#include "Platform/Foundation/localized-strings.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/string-format.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolTip>

namespace platform {

namespace {
constexpr const char *bindingProperty = "folvaraBinding";

bool isEmptyValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}
} // namespace

BindingAdaptor *BindingAdaptor::bind(QWidget *widget, ManagedObjectPtr record, const QString &key,
                                     BindingOptions options)
{
    // Goes first: the old adaptor's destructor stops its observer and clears the property, which
    // must not happen to the entry set below.
    delete bindingOf(widget);
    auto *adaptor = new BindingAdaptor(widget, std::move(record), key, std::move(options));
    widget->setProperty(bindingProperty, QVariant::fromValue<QObject *>(adaptor));
    return adaptor;
}

BindingAdaptor *BindingAdaptor::bindingOf(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    return qobject_cast<BindingAdaptor *>(widget->property(bindingProperty).value<QObject *>());
}

BindingAdaptor::BindingAdaptor(QWidget *widget, ManagedObjectPtr record, QString key,
                               BindingOptions options)
    : QObject(widget), m_widget(widget), m_record(std::move(record)), m_key(std::move(key)),
      m_options(std::move(options))
{
    // Labels and plain-text edits connect nothing here; a plain-text edit is stored only when
    // commitWidget() is called.
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        connect(edit, &QLineEdit::editingFinished, this, [this] { commitWidget(); });
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        connect(button, &QAbstractButton::toggled, this, [this] {
            if (!m_writing)
                commitWidget();
        });
    }
    observe();
    refreshWidget();
}

BindingAdaptor::~BindingAdaptor()
{
    stopObserving();
    // Clears the property only while it still names this adaptor, so that another binding's entry
    // survives.
    if (m_widget && bindingOf(m_widget) == this)
        m_widget->setProperty(bindingProperty, QVariant());
}

void BindingAdaptor::observe()
{
    if (!m_record)
        return;
    // Skipped during commitWidget(), which refreshes once itself after the store. The observer
    // captures this, so it must be removed before the adaptor ends.
    m_observer = m_record->addObserver(m_key, [this](const ManagedObject::Change &) {
        if (!m_writing)
            refreshWidget();
    });
}

void BindingAdaptor::stopObserving()
{
    if (m_record && m_observer)
        m_record->removeObserver(m_observer);
    m_observer = 0;
}

void BindingAdaptor::rebind(BindingOptions options)
{
    stopObserving();
    m_options = std::move(options);
    ++m_rebinds;
    observe();
    refreshWidget();
}

QVariant BindingAdaptor::displayValue() const
{
    // Without a record the transformer still runs, on an invalid value.
    const QVariant stored = m_record ? m_record->value(m_key) : QVariant();
    if (m_options.transformer)
        return m_options.transformer->transformedValue(stored);
    return stored;
}

void BindingAdaptor::refreshWidget()
{
    if (!m_widget)
        return;
    const QVariant shown = displayValue();
    const QString placeholder = m_record ? m_options.nullPlaceholder.value_or(QString())
                                         : m_options.noSelectionPlaceholder.value_or(QString());
    // setChecked() can emit toggled(), which would write the value just read back to the record.
    m_writing = true;
    if (auto *edit = qobject_cast<QLineEdit *>(m_widget)) {
        edit->setText(shown.toString());
        edit->setPlaceholderText(placeholder);
    } else if (auto *label = qobject_cast<QLabel *>(m_widget)) {
        // A label has no placeholder of its own, so the placeholder becomes its text.
        label->setText(isEmptyValue(shown) || shown.toString().isEmpty() ? placeholder
                                                                         : shown.toString());
    } else if (auto *button = qobject_cast<QAbstractButton *>(m_widget)) {
        button->setChecked(shown.toBool());
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(m_widget)) {
        text->setPlainText(shown.toString());
        text->setPlaceholderText(placeholder);
    }
    m_writing = false;
}

bool BindingAdaptor::commitWidget()
{
    if (!m_widget || !m_record)
        return false;
    QVariant typed;
    QString text;
    if (auto *edit = qobject_cast<QLineEdit *>(m_widget)) {
        text = edit->text();
        typed = text;
    } else if (auto *button = qobject_cast<QAbstractButton *>(m_widget)) {
        typed = button->isChecked();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_widget)) {
        text = plain->toPlainText();
        typed = text;
    } else {
        return false;
    }

    QVariant stored = typed;
    const bool isText = typed.typeId() == QMetaType::QString;
    // Blank text clears the value without asking the transformer: "  " trims to nothing, and an
    // invalid QVariant is stored.
    if (isText && text.trimmed().isEmpty()) {
        stored = QVariant();
    } else if (m_options.transformer && m_options.transformer->allowsReverseTransformation()) {
        stored = m_options.transformer->reverseTransformedValue(typed);
        // Only text can be refused; a button's state that converts to nothing is stored as
        // nothing.
        if (isText && isEmptyValue(stored)) {
            const QString message = formatString(
                LocalizedStrings::main().localizedString(QStringLiteral("binding.refused")), {text},
                QLocale());
            QebLog::sharedObject().log(3,
                                       QStringLiteral("Binding %1: kept the stored value, "
                                                      "cannot read \"%2\"")
                                           .arg(m_key, text));
            // Shown again before the signal, so that receivers of refused() find the widget
            // already restored; text still holds what was typed.
            refreshWidget();
            if (m_widget->isVisible())
                QToolTip::showText(m_widget->mapToGlobal(QPoint(0, m_widget->height())), message,
                                   m_widget);
            Q_EMIT refused(text, message);
            return false;
        }
    }
    m_writing = true;
    // A std::exception from the record ends here: it is logged, the widget shows what the record
    // then holds, and the caller gets false without a refused() signal.
    try {
        m_record->setValue(m_key, stored);
    } catch (const std::exception &error) {
        m_writing = false;
        QebLog::sharedObject().log(
            1, QStringLiteral("Binding %1: %2").arg(m_key, QString::fromUtf8(error.what())));
        refreshWidget();
        return false;
    }
    m_writing = false;
    // The stored value in its normal form ("1234,5" shows as "1,234.50").
    refreshWidget();
    return true;
}

} // namespace platform
