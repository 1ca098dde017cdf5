#pragma once

#include "Libs/Extensions/notification-observer.h"
#include "Libs/UI/Views/vq-view-controller-base.h"
#include "Platform/AppKit/binding-adaptor.h"
#include "Platform/Store/managed-object.h"
#include "SidebarRight/Props/value-highlight-rule.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class DocumentSchema;
class QLineEdit;
class QVBoxLayout;

// The common part of the info panel's field controllers: the represented object is the shown
// document (a DocumentSchema) or nothing; a field builds its widgets in code, in a view named
// after its layout (nibName()); it starts its observations in addRepresentedObjectObservers()
// and ends them in removeRepresentedObjectObservers(). Every write a field makes in code asks
// the document's lock first and leaves a locked document unchanged. Main thread only.
class QKInfoField : public VqViewControllerBase
{
    Q_OBJECT
public:
    explicit QKInfoField(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                         QObject *parent = nullptr);
    ~QKInfoField() override;

    // The name of the field's layout, its view's object name; empty for declarative fields.
    virtual QString nibName() const = 0;

    std::shared_ptr<DocumentSchema> document() const;
    // True for a shown document that revision safety locks.
    bool isDocumentLocked() const;

    // The field's answer to a highlight notification's user info.
    void applyValueHighlight(const QVariantMap &userInfo);
    QWidget *highlightedWidget() const { return m_highlighted; }

    // The background a highlight gave `widget`; none for the palette's own.
    static void setBackground(QWidget *widget, const QColor &color);

protected:
    QWidget *loadView() override;
    // Fills the field's view (with its column layout) once, when the view is first asked for.
    virtual void buildView(QWidget *view, QVBoxLayout *column) = 0;
    void prepareForDestruction() override;

    // A caption above the field's widgets.
    static QLabel *caption(const QString &text);

    // While the document is shown, `widget`'s background follows highlights named `name`.
    void observeValueHighlights(QWidget *widget, const QString &name, ValueHighlightRule rule);
    void stopObservingValueHighlights();

    // Binds `edit` to `key` of the shown document, read-only while the document is locked;
    // without a document the binding goes and the field empties. Answers the binding.
    platform::BindingAdaptor *bindTextField(QLineEdit *edit, const QString &key,
                                            platform::BindingOptions options = {});

    // While the document is shown, a change of any of `keys` calls `changed` on the main
    // thread, later: changes may come from a save on another queue. One set of keys at a time;
    // watching again or stopping drops the earlier one.
    void watchDocumentKeys(const QStringList &keys, std::function<void()> changed);
    void stopWatchingDocumentKeys();

    // Gives the row a fixed height; a new one makes the panel's column stack its rows again.
    void setRowHeight(int height);

private:
    VqNotificationObserver m_highlights {QStringLiteral("infofield")};
    QPointer<QWidget> m_highlighted;
    QString m_highlightName;
    ValueHighlightRule m_highlightRule = ValueHighlightRule::keepWithoutDefault;
    std::shared_ptr<DocumentSchema> m_watched;
    std::vector<platform::ManagedObject::ObserverId> m_watchIds;
};

// The instant a document date field shows in the field's transformer text.
QString vqInfoShortDate(const std::optional<QDateTime> &date);
