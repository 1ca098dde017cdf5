/*
 * Gives the info panel's fields their common view frame and their ties to the shown document.
 * loadView() makes the view and its column and has the subclass fill them through buildView().
 * While a document is shown, the subclass can bind line edits to its keys, watch keys for changes
 * and let a widget's background follow highlight notifications.
 */
#include "SidebarRight/Props/Views/qk-info-field.h"

#include "Cocoa/qk-transformers.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/AppKit/binding-adaptor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QKInfoField::QKInfoField(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewControllerBase(std::move(library), parent)
{ }

QKInfoField::~QKInfoField()
{
    // The observers sit in the document, which can outlive the field, so they are taken out here
    // too if prepareForDestruction() was not called.
    stopWatchingDocumentKeys();
}

std::shared_ptr<DocumentSchema> QKInfoField::document() const
{
    // Null for an empty represented object and also for a managed object of another class.
    return std::dynamic_pointer_cast<DocumentSchema>(
        representedObject().value<platform::ManagedObjectPtr>());
}

bool QKInfoField::isDocumentLocked() const
{
    const auto shown = document();
    return shown && shown->vqIsLocked();
}

QWidget *QKInfoField::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(nibName().isEmpty() ? QString::fromLatin1(metaObject()->className())
                                            : nibName());
    auto *column = new QVBoxLayout(view);
    // The panel's fields share one inset; the column stacks them without gaps.
    column->setContentsMargins(20, 6, 20, 6);
    column->setSpacing(4);
    buildView(view, column);
    return view;
}

void QKInfoField::prepareForDestruction()
{
    m_highlights.removeObservers();
    stopWatchingDocumentKeys();
    VqViewControllerBase::prepareForDestruction();
}

QLabel *QKInfoField::caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("caption"));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

void QKInfoField::setBackground(QWidget *widget, const QColor &color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base,
                     color.isValid() ? color : QApplication::palette().color(QPalette::Base));
    widget->setPalette(palette);
}

void QKInfoField::applyValueHighlight(const QVariantMap &userInfo)
{
    // No answer from the rule leaves the background as it is, while an answer holding an invalid
    // colour resets it through setBackground().
    if (const auto color = vqValueHighlightColor(userInfo, m_highlightName, m_highlightRule))
        setBackground(m_highlighted, *color);
}

void QKInfoField::observeValueHighlights(QWidget *widget, const QString &name,
                                         ValueHighlightRule rule)
{
    m_highlighted = widget;
    m_highlightName = name;
    m_highlightRule = rule;
    m_highlights.addObserver(NotificationName::vqShouldUpdateValueHighlights,
                             platform::NotificationDelivery::onThreadOf(this),
                             [this](const platform::Notification &notification) {
                                 applyValueHighlight(notification.userInfo);
                             });
}

void QKInfoField::stopObservingValueHighlights()
{
    m_highlights.removeObservers();
}

platform::BindingAdaptor *QKInfoField::bindTextField(QLineEdit *edit, const QString &key,
                                                     platform::BindingOptions options)
{
    if (!edit)
        return nullptr;
    const auto shown = document();
    if (!shown) {
        // The old binding goes before the edit is emptied, so the empty text has no way into a
        // document.
        delete platform::BindingAdaptor::bindingOf(edit);
        edit->clear();
        return nullptr;
    }
    platform::BindingAdaptor *binding
        = platform::BindingAdaptor::bind(edit, shown, key, std::move(options));
    // The lock is read once, here. A field that must follow a later change of it sets read-only
    // again itself, as QKInfoGross::refreshTexts() does.
    edit->setReadOnly(shown->vqIsLocked());
    return binding;
}

void QKInfoField::watchDocumentKeys(const QStringList &keys, std::function<void()> changed)
{
    stopWatchingDocumentKeys();
    // The watched document is kept apart from document(), so the ids are later removed from the
    // object that issued them even if the represented object has changed by then.
    m_watched = document();
    if (!m_watched)
        return;
    const QPointer<QKInfoField> self(this);
    for (const QString &key : keys) {
        m_watchIds.push_back(m_watched->addObserver(key, [self, changed](const auto &) {
            // Queued delivery runs `changed` from this object's event loop, once for each changed
            // key. A call already queued when watching stops still runs, since only the field's
            // life is checked, so `changed` has to cope with a missing or different document.
            QMetaObject::invokeMethod(
                self.data(),
                [self, changed] {
                    if (self)
                        changed();
                },
                Qt::QueuedConnection);
        }));
    }
}

void QKInfoField::stopWatchingDocumentKeys()
{
    if (m_watched) {
        for (const auto id : m_watchIds)
            m_watched->removeObserver(id);
    }
    m_watchIds.clear();
    m_watched.reset();
}

void QKInfoField::setRowHeight(int height)
{
    QWidget *row = view();
    // Equal minimum and maximum mean the row is already fixed at this height, and the panel is
    // spared another layout pass.
    if (row->minimumHeight() == height && row->maximumHeight() == height)
        return;
    row->setFixedHeight(height);
    if (QWidget *column = row->parentWidget())
        column->updateGeometry();
}

QString vqInfoShortDate(const std::optional<QDateTime> &date)
{
    return QKShortDateTransformer::stringFromDate(date);
}
