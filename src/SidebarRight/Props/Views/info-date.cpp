/*
 * Builds the document date row and keeps it tied to the represented document: a text field bound
 * to the date key, plus a popover with a calendar and a Today button. Opening the popover passes
 * through eventFilter into popoverWillShow, which remembers the document's date in m_originalDate.
 * A later pick is weighed against that remembered value before it is written. The observer hooks
 * attach and release the field whenever the represented object changes.
 */
#include "SidebarRight/Props/Views/info-date.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Platform/AppKit/popover.h"
#include "SidebarRight/Props/Views/date-text-field.h"
#include "SidebarRight/Props/info-date-rules.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

void InfoDate::buildView(QWidget *view, QVBoxLayout *column)
{
    column->addWidget(caption(vqLocalized(QStringLiteral("info.date"), QStringLiteral("Date"))));
    m_dateTextField = new DateTextField(view);
    m_dateTextField->setObjectName(QStringLiteral("dateTextField"));
    column->addWidget(m_dateTextField);

    m_popover = new platform::Popover(view);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    m_datePicker = new QCalendarWidget(content);
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    m_datePicker->setGridVisible(false);
    layout->addWidget(m_datePicker);
    auto *today = new QPushButton(vqLocalized(QStringLiteral("Today")), content);
    today->setObjectName(QStringLiteral("todayButton"));
    layout->addWidget(today, 0, Qt::AlignRight);
    m_popover->setContentWidget(content);
    m_popover->installEventFilter(this);
    m_dateTextField->setPopover(m_popover);
    connect(m_datePicker, &QCalendarWidget::clicked, this, &InfoDate::datePickerChanged);
    // In Qt, activated adds the Return key and the double-click to the plain click.
    connect(m_datePicker, &QCalendarWidget::activated, this, &InfoDate::datePickerChanged);
    connect(today, &QPushButton::clicked, m_dateTextField, &DateTextField::setToday);
}

void InfoDate::addRepresentedObjectObservers()
{
    // m_dateTextField is only set in buildView, so the view has to exist before the lines below
    // use it.
    view();
    const auto shown = document();
    m_dateTextField->bindValue(shown, QStringLiteral("date"));
    m_dateTextField->setReadOnly(shown && shown->vqIsLocked());
    if (shown)
        observeValueHighlights(m_dateTextField, QStringLiteral("date"),
                               ValueHighlightRule::keepWithoutDefault);
}

void InfoDate::removeRepresentedObjectObservers()
{
    stopObservingValueHighlights();
    // The pointer is still null if the view was never built.
    if (m_dateTextField)
        m_dateTextField->bindValue(nullptr, QString());
    if (m_popover)
        m_popover->close();
}

bool InfoDate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && event->type() == QEvent::Show)
        popoverWillShow();
    return QKInfoField::eventFilter(watched, event);
}

void InfoDate::popoverWillShow()
{
    const auto shown = document();
    m_originalDate = shown ? shown->date() : std::nullopt;
    // The day is taken in local time: 9 March 23:00 UTC shows as 10 March in a zone one hour
    // ahead.
    const QDate start
        = m_originalDate ? m_originalDate->toLocalTime().date() : QDate::currentDate();
    // Setting the picker is no pick.
    const QSignalBlocker quiet(m_datePicker);
    m_datePicker->setSelectedDate(start);
}

void InfoDate::datePickerChanged(QDate picked)
{
    const auto shown = document();
    // The lock is asked again here because it may have changed since the popover opened.
    if (!shown || shown->vqIsLocked())
        return;
    const auto written = vqDatePickToWrite(picked.startOfDay(), m_originalDate);
    // An empty result leaves both the date and the open popover as they are.
    if (!written)
        return;
    shown->setDate(*written);
    m_popover->close();
}
