/*
 * Fills the five filter buttons for the current node and joins their choices into one predicate.
 * loadView() creates the buttons, setNode() tears down and rebuilds their menus, and predicate()
 * reads the buttons at the moment it is asked, so the choice is stored nowhere else. Period and
 * Features items come from dates and a fixed table, the other menus from records of the library's
 * main context. Each menu is built between startMenu() and finishMenu(), which puts the button
 * back to not filtering without posting a notification.
 */
#include "Lists/Views/qk-filter-view-controller.h"

#include "Database/CoreData/fetch-records.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/period-predicates.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Lists/Views/qk-filter-button.h"
#include "Lists/Views/qk-filter-view.h"
#include "Platform/Store/managed-object-context.h"

#include <QAction>
#include <QMenu>

namespace {

using Predicate = platform::Predicate;

QDateTime startOfDay(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

} // namespace

QKFilterViewController::QKFilterViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                               QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QKFilterViewController::~QKFilterViewController() = default;

QWidget *QKFilterViewController::loadView()
{
    auto *row = new QKFilterView;
    m_filterView = row;
    // The row owns the buttons and lays out its children in creation order, so the calls below set
    // the order on screen, which differs from that of buttons(). The title comes before the resize
    // because the size hint depends on it; the height of 24 stays, as the row's layout changes
    // widths alone.
    const auto make = [row](const char *label) {
        auto *button = new QKFilterButton(row);
        button->setTitle(vqLocalized(QString::fromLatin1(label)));
        button->resize(button->sizeHint().width(), 24);
        return button;
    };
    m_buttonPeriod = make("Period");
    m_buttonCategory = make("Category");
    m_buttonContact = make("Contact");
    m_buttonTag = make("Tag");
    m_buttonAmount = make("Features");
    row->updateLayout();
    row->installEventFilter(this); // the view-state machine follows the view's show and hide
    return row;
}

QList<QKFilterButton *> QKFilterViewController::buttons() const
{
    QList<QKFilterButton *> result;
    for (QKFilterButton *button :
         {m_buttonPeriod.data(), m_buttonAmount.data(), m_buttonContact.data(),
          m_buttonCategory.data(), m_buttonTag.data()}) {
        // The pointers are null before loadView() and after the row is destroyed, so the list can
        // be shorter than five or empty.
        if (button)
            result.append(button);
    }
    return result;
}

std::optional<Predicate> QKFilterViewController::predicate() const
{
    QList<Predicate> parts;
    for (QKFilterButton *button : buttons()) {
        if (button->holdsPredicate())
            parts.append(button->representedObject().value<Predicate>());
    }
    // No value, rather than an AND of nothing, tells the caller that no button filters. With Today
    // and Starred chosen, the result is the date range AND the star test.
    if (parts.isEmpty())
        return std::nullopt;
    return Predicate::andPredicate(parts);
}

void QKFilterViewController::setNode(const QKTreeObjectPtr &node)
{
    // Called for its effect, as the result is dropped: the menus below need the buttons that
    // loadView() makes. The old menus and observers go before the new node is set, so nothing is
    // registered twice.
    view();
    removeRepresentedObjectObservers();
    m_node = node;
    if (m_node)
        addRepresentedObjectObservers();
}

void QKFilterViewController::addRepresentedObjectObservers()
{
    // Missing buttons are logged but do not stop the set-up; the steps below test each pointer
    // themselves.
    if (buttons().size() <= 1)
        vqLog().error(QStringLiteral("Assertion failed: Filter buttons not yet connected"));
    const QKTreeObject::Kind kind = m_node ? m_node->kind() : QKTreeObject::Kind::plain;
    // Hiding affects the row alone. A hidden button still gets its menu and stays in buttons(),
    // but after finishMenu() it holds its label and so adds nothing to predicate().
    const auto showUnless = [kind](QKFilterButton *button, QKTreeObject::Kind hiddenFor) {
        if (button)
            button->setVisible(kind != hiddenFor);
    };
    showUnless(m_buttonPeriod, QKTreeObject::Kind::journal);
    showUnless(m_buttonCategory, QKTreeObject::Kind::category);
    showUnless(m_buttonContact, QKTreeObject::Kind::contact);
    showUnless(m_buttonTag, QKTreeObject::Kind::tag);
    if (m_buttonAmount)
        m_buttonAmount->setVisible(true);
    if (m_node) {
        if (m_buttonPeriod)
            buildPeriodMenu(*m_buttonPeriod);
        buildRecordMenu(m_buttonCategory, QStringLiteral("Category"),
                        QStringLiteral("CategorySchema"), QStringLiteral("category == %@"));
        buildRecordMenu(m_buttonContact, QStringLiteral("Contact"), QStringLiteral("ContactSchema"),
                        QStringLiteral("contact == %@"));
        buildRecordMenu(m_buttonTag, QStringLiteral("Tag"), QStringLiteral("TagSchema"), {});
        if (m_buttonAmount)
            buildFeaturesMenu(*m_buttonAmount);
    }
    if (m_filterView)
        m_filterView->updateLayout();
    // The callback holds the controller weakly, so a notification delivered after its destruction
    // does nothing. One whose object is not a predicate is ignored.
    const QPointer<QKFilterViewController> weak(this);
    m_n.addObserver(NotificationName::vqShouldSelectFilter,
                    platform::NotificationDelivery::onThreadOf(this),
                    [weak](const platform::Notification &note) {
                        const QVariant object = note.userInfo.value(NotificationName::objectKey);
                        if (weak && object.metaType() == QMetaType::fromType<Predicate>())
                            weak->selectFilter(object.value<Predicate>());
                    });
}

void QKFilterViewController::removeRepresentedObjectObservers()
{
    for (QKFilterButton *button : buttons())
        button->clearMenu();
    for (QKFilterButton *button : buttons()) {
        button->clearMenu();
        // clearMenu() keeps the held value, so it is dropped here; otherwise predicate() would
        // still filter by a choice made for the previous node.
        button->setRepresentedObject({});
    }
    m_n.removeObservers();
}

void QKFilterViewController::selectFilter(const std::optional<Predicate> &predicate)
{
    // No predicate leaves the present choices as they are; it does not reset them.
    if (!predicate)
        return;
    // The search goes on after a match: equal items in several buttons are all taken over, with
    // one notification for each. setValueWith() posts nothing itself, so the post follows it here.
    for (QKFilterButton *button : buttons()) {
        if (!button->filterMenu())
            continue;
        for (QAction *item : button->filterMenu()->actions()) {
            const QVariant value = item->data();
            if (value.metaType() == QMetaType::fromType<Predicate>()
                && value.value<Predicate>() == *predicate) {
                button->setValueWith(item);
                platform::NotificationCenter::defaultCenter().post(
                    NotificationName::vqDidChangeSearchString);
            }
        }
    }
}

bool QKFilterViewController::paymentDateSignificant() const
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const std::shared_ptr<SettingsSchema> settings = lib ? lib->settingsShare() : nullptr;
    // Without a library or its settings the answer is false, and the period items go by the
    // document date.
    return settings && settings->sPaymentDateSignificant();
}

void QKFilterViewController::startMenu(QKFilterButton &button, const QString &label)
{
    // The item added without a value is the reset item. It has to be the first one, because
    // finishMenu() selects whatever stands first.
    button.clearMenu();
    button.addItemWithTitle(vqLocalized(label));
    button.addItemWithSeparator();
}

// The button shows its label and filters nothing until the user chooses.
void QKFilterViewController::finishMenu(QKFilterButton &button)
{
    // setValueWith() is used instead of doSetValue(), so rebuilding the menus does not announce a
    // changed search. An empty menu passes null, which leaves the button untouched.
    const QList<QAction *> items = button.filterMenu()->actions();
    button.setValueWith(items.isEmpty() ? nullptr : items.first());
}

void QKFilterViewController::buildPeriodMenu(QKFilterButton &button)
{
    startMenu(button, QStringLiteral("Period"));
    // One moment serves the whole menu, so a build that runs across midnight cannot mix two days.
    const QDateTime now = m_referenceDate.value_or(QDateTime::currentDateTime());
    const QDate today = now.date();
    const bool paymentDate = paymentDateSignificant();
    // The year items put this key into their format; the month and quarter items hand the flag to
    // vqPredicateForDate() instead.
    const QString key = paymentDate ? QStringLiteral("paymentDate") : QStringLiteral("date");
    // The end is excluded, so neighbouring days do not overlap. For 15 March, Today runs from 15
    // March 0:00 to before 16 March 0:00, and Yesterday ends where Today begins.
    const auto range = [](const QDate &from, const QDate &to) {
        return QVariant::fromValue(
            Predicate::fromFormat(u"date >= %@ AND date < %@", {startOfDay(from), startOfDay(to)}));
    };
    // There is no upper bound, so documents dated in the future pass too. On 31 March, "30 days"
    // starts at 1 March 0:00.
    const auto since = [](const QDate &from) {
        return QVariant::fromValue(Predicate::fromFormat(u"date >= %@", {startOfDay(from)}));
    };
    button.addItemWithTitle(vqLocalized(QStringLiteral("Today")), range(today, today.addDays(1)));
    button.addItemWithTitle(vqLocalized(QStringLiteral("Yesterday")),
                            range(today.addDays(-1), today));
    button.addItemWithSeparator();
    button.addItemWithTitle(vqLocalized(QStringLiteral("30 days")), since(today.addDays(-30)));
    button.addItemWithTitle(vqLocalized(QStringLiteral("90 days")), since(today.addDays(-90)));
    button.addItemWithTitle(vqLocalized(QStringLiteral("12 months")), since(today.addYears(-1)));
    // Step 1 lists four months and step 3 four quarters, the current one first.
    for (int step : {1, 3}) {
        button.addItemWithSeparator();
        const QStringList names = vqPeriodNames().value(step);
        QDateTime date = now;
        for (int n = 0; n < 4; ++n) {
            // Counts from 0: November gives 10 for months and 3 for quarters. Starting in February
            // 2024, the quarters get the indexes 0, 3, 2 and 1, and the last three take the year
            // 2023 from the stepped date.
            const int index = (date.date().month() - 1) / step;
            // A step without names yields an empty list, so its items are left out instead of
            // reading past the end.
            if (index >= 0 && index < names.size())
                button.addItemWithTitle(
                    names.at(index) + u' ' + QString::number(date.date().year()),
                    QVariant::fromValue(vqPredicateForDate(date, step, paymentDate)));
            // addMonths() cuts the day to the length of the month: 31 May becomes 30 April, then
            // 30 March. No month is skipped.
            const QDateTime earlier = date.addMonths(-step);
            if (earlier.isValid())
                date = earlier;
        }
    }
    button.addItemWithSeparator();
    for (int n = 0; n < 3; ++n) {
        const int year = today.year() - n;
        const QDateTime from = startOfDay(QDate(year, 1, 1));
        const QDateTime to = startOfDay(QDate(year + 1, 1, 1));
        // Runs from 1 January to before the next 1 January. If either end is no valid time, the
        // item stays in the menu with a predicate that lets everything through.
        const Predicate predicate = from.isValid() && to.isValid()
            ? Predicate::fromFormat(u"%K >= %@ AND %K < %@", {key, from, key, to})
            : Predicate::truePredicate();
        button.addItemWithTitle(QString::number(year), QVariant::fromValue(predicate));
    }
    finishMenu(button);
}

void QKFilterViewController::buildRecordMenu(QKFilterButton *button, const QString &label,
                                             const QString &entity, const QString &format)
{
    if (!button)
        return;
    startMenu(*button, label);
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const std::shared_ptr<platform::ManagedObjectContext> moc = lib ? lib->mainContext() : nullptr;
    // Without a context the menu still gets its reset item, so the button works but offers no
    // records.
    if (moc) {
        for (const platform::ManagedObjectPtr &object :
             vqFetchRecordObjects(*moc, entity, vqNotDeletedPredicate(), vqTitleSortDescriptor())) {
            const QString title = object->value(u"title").toString();
            const QString uid = object->value(u"uid").toString();
            if (title.isEmpty() || uid.isEmpty())
                continue;
            // Records are matched by uid, so two with the same title stay separate choices. An
            // empty format stands for the tag menu, whose test comes from vqTagContains() instead
            // of an equality.
            const Predicate predicate
                = format.isEmpty() ? vqTagContains(uid) : Predicate::fromFormat(format, {uid});
            button->addItemWithTitle(title, QVariant::fromValue(predicate));
        }
    }
    finishMenu(*button);
}

void QKFilterViewController::buildFeaturesMenu(QKFilterButton &button)
{
    startMenu(button, QStringLiteral("Features"));
    struct Item
    {
        const char *title; // null: a separator
        const char16_t *format;
    };
    // The titles are lookup keys, translated on each rebuild in the loop below; the table order is
    // the menu order. As the button holds a single value, the entries exclude each other: choosing
    // "Paid" replaces "Starred".
    static const Item items[] = {
        {"filter.documents", u"doctype <> nil"},
        {"filter.folvara", u"doctype == nil"},
        {nullptr, nullptr},
        {"filter.credit", u"credit == TRUE AND doctype == nil"},
        {"filter.debit", u"credit <> TRUE AND doctype == nil"},
        {nullptr, nullptr},
        {"Starred", u"star == TRUE"},
        {"Not Starred", u"star <> TRUE"},
        {nullptr, nullptr},
        {"Paid", u"(paymentDate <> nil AND doctype == nil)"},
        {"Not Paid/filter", u"(paymentDate == nil AND doctype == nil)"},
        {nullptr, nullptr},
        {"Confirmed", u"confirmed == TRUE"},
        {"Not Confirmed", u"confirmed <> TRUE"},
    };
    for (const Item &item : items) {
        if (!item.title)
            button.addItemWithSeparator();
        else
            button.addItemWithTitle(vqLocalized(QString::fromLatin1(item.title)),
                                    QVariant::fromValue(Predicate::fromFormat(item.format)));
    }
    finishMenu(button);
}
