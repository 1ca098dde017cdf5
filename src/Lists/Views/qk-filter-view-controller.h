#pragma once

#include "Libs/Extensions/notification-observer.h"
#include "Libs/UI/Views/vq-view-controller.h"
#include "Lists/Views/qk-filter-button.h"
#include "Lists/Views/qk-filter-view.h"
#include "Platform/Store/predicate.h"
#include "TreeObjects/qk-tree-object.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <optional>

// The filter bar above the document list: five pop-ups (Period, Category, Contact, Tag,
// Features) whose chosen items' predicates narrow the list. Each change of node rebuilds every
// menu from the library and resets every button, so a choice never outlives its node; the
// button of what the node already restricts (its journal period, category, contact or tag) is
// hidden and the row closes up. "vq_shouldSelectFilter" with a predicate selects the items
// carrying an equal one. Main thread only.
class QKFilterViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKFilterViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                    QObject *parent = nullptr);
    ~QKFilterViewController() override;

    QKFilterView *filterView() const { return m_filterView; }
    QKFilterButton *buttonPeriod() const { return m_buttonPeriod; }
    QKFilterButton *buttonCategory() const { return m_buttonCategory; }
    QKFilterButton *buttonContact() const { return m_buttonContact; }
    QKFilterButton *buttonTag() const { return m_buttonTag; }
    QKFilterButton *buttonAmount() const { return m_buttonAmount; } // the Features button

    // The AND of the buttons' predicates in the order of buttons(); none while none filters.
    std::optional<platform::Predicate> predicate() const;
    // Period, Features, Contact, Category, Tag: the order in which their predicates join.
    QList<QKFilterButton *> buttons() const;
    void selectFilter(const std::optional<platform::Predicate> &predicate);

    QKTreeObjectPtr node() const { return m_node; }
    // Always rebuilds, also for the same node; none only tears the menus down.
    void setNode(const QKTreeObjectPtr &node);

    // "Today" of the period menus; the current time when unset.
    void setReferenceDate(const std::optional<QDateTime> &date) { m_referenceDate = date; }

protected:
    QWidget *loadView() override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    void buildPeriodMenu(QKFilterButton &button);
    void buildRecordMenu(QKFilterButton *button, const QString &label, const QString &entity,
                         const QString &format);
    void buildFeaturesMenu(QKFilterButton &button);
    void startMenu(QKFilterButton &button, const QString &label);
    void finishMenu(QKFilterButton &button);
    bool paymentDateSignificant() const;

    QPointer<QKFilterView> m_filterView;
    QPointer<QKFilterButton> m_buttonPeriod;
    QPointer<QKFilterButton> m_buttonCategory;
    QPointer<QKFilterButton> m_buttonContact;
    QPointer<QKFilterButton> m_buttonTag;
    QPointer<QKFilterButton> m_buttonAmount;
    VqNotificationObserver m_n {QStringLiteral("fitler")};
    QKTreeObjectPtr m_node;
    std::optional<QDateTime> m_referenceDate;
};
