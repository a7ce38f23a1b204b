/*
 * Builds the scrolling column of time buttons from the store's state and keeps it in step with
 * that state. A change of mode or start date rebuilds the rows, while a change of selection only
 * re-marks the existing rows and scrolls to the chosen one. A click goes to the store first and
 * then to the owner's callback. The option list and the row list run in parallel, so a position in
 * one is the same time in the other, and they must be refilled together.
 */
#include "Components/TimePicker/TimePickerView.h"

#include "Components/Base/OverlayScroll.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/DatePicker/PickerCalendar.h"
#include "Style/Theme/Theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// The part of the state that decides which rows exist. The selection is left out on purpose:
// including it would throw away and recreate the buttons on each selection change.
struct Listed {
    bool isForEndTime;
    Date startDate;
    bool operator==(const Listed&) const = default;
};
} // namespace

TimePickerView::TimePickerView(std::function<void(Date)> onTimeSelected, bool isForEndTime, Date startDate,
                               std::optional<Date> selectedDate, QWidget* parent)
    : QWidget(parent)
    , m_store(TimePickerFeature::State{std::nullopt, selectedDate, isForEndTime, startDate})
    , m_onTimeSelected(std::move(onTimeSelected))
    , m_calendar(arch::dependency<arch::CalendarProvider>())
    , m_scroll(new QScrollArea(this))
    , m_scrollAnimation(new QVariantAnimation(this))
{
    setFixedSize(fixedWidth, fixedHeight);
    setAccessibleName(isForEndTime ? tr("End times") : tr("Times"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    styleOverlayScroll(m_scroll);
    outer->addWidget(m_scroll);
    m_scrollAnimation->setDuration(300);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
    // The rows are built here once by hand; the observers below take over for later changes.
    rebuildRows();

    m_store.onChange(this, [](const TimePickerFeature::State& s) { return Listed{s.isForEndTime, s.startDate}; },
                     [this](const Listed&) { rebuildRows(); });
    m_store.onChange(this, [](const TimePickerFeature::State& s) { return s.selectedDate; },
                     [this](const std::optional<Date>& selected) {
                         markSelection();
                         // Before the first show there is nothing to animate, and showEvent()
                         // scrolls to the selection itself.
                         if (selected && m_shown)
                             scrollTo(*selected, true);
                     });
}

void TimePickerView::rebuildRows()
{
    m_options = TimePickerFeature::timeOptions(m_store.state(), m_calendar);
    const TimePickerFeature::State& state = m_store.state();
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    m_rows.clear();
    for (const Date date : std::as_const(m_options)) {
        const QString title = PickerCalendar::format(date, QStringLiteral("HH:mm"), m_calendar);
        // In end-time mode a start of 10:00 gives the 11:15 row the subtitle "1h15m".
        const std::optional<QString> subtitle =
            state.isForEndTime ? std::optional<QString>(TimePickerFeature::durationText(state.startDate, date))
                               : std::nullopt;
        auto* row = new PickerButton(VelButtonStyle::primary, std::nullopt, Theme::customGray(), title, subtitle,
                                     std::nullopt, state.selectedDate == date, [this, date] {
                                         m_store.send(TimePickerFeature::TimeButtonTapped{date});
                                         // The callback may be empty, and calling an empty
                                         // std::function throws.
                                         if (m_onTimeSelected)
                                             m_onTimeSelected(date);
                                     });
        row->setFocusPolicy(Qt::StrongFocus);
        row->setAccessibleName(subtitle ? title + QStringLiteral(", ") + *subtitle : title);
        row->setProperty("date", date.timeIntervalSinceReferenceDate());
        column->addWidget(row);
        m_rows << row;
    }
    // Takes up spare height, so a list shorter than the viewport stays at the top.
    column->addStretch(1);
    m_content = content;
    m_scroll->setWidget(content); // deletes the previous rows
    // QScrollArea::setWidget() switches this property on, so it has to be cleared again after the
    // call; otherwise the content would cover the rounded background painted by the view.
    content->setAutoFillBackground(false);
}

PickerButton* TimePickerView::row(Date date) const
{
    const qsizetype index = m_options.indexOf(date);
    return index >= 0 ? m_rows.value(index) : nullptr;
}

void TimePickerView::markSelection()
{
    const std::optional<Date> selected = m_store.state().selectedDate;
    // An empty optional equals no date, so clearing the selection unmarks each row, as does a date
    // that is not in the list.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(selected == m_options.at(i));
}

// Brings the row just into view, no further.
void TimePickerView::scrollTo(Date date, bool animated)
{
    PickerButton* target = row(date);
    if (!target)
        return;
    // Freshly built rows have no final position until their layout has run, and the geometry is
    // read right below.
    m_content->layout()->activate();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int viewport = m_scroll->viewport()->height();
    const int top = target->y();
    const int bottom = target->y() + target->height();
    int value = bar->value();
    // With a 400-point viewport scrolled to 100, a row from 60 to 100 gives 60, a row from 520 to
    // 560 gives 160, and a row from 200 to 240 leaves 100 as it is.
    if (top < value)
        value = top;
    else if (bottom > value + viewport)
        value = bottom - viewport;
    value = std::clamp(value, bar->minimum(), bar->maximum());
    // A running animation would overwrite the new position with its next step.
    m_scrollAnimation->stop();
    if (!animated || value == bar->value()) {
        bar->setValue(value);
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(value);
    m_scrollAnimation->start();
}

void TimePickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show positions the list; later ones keep the user's scroll position.
    if (m_shown)
        return;
    m_shown = true;
    const std::optional<Date> selected = m_store.state().selectedDate;
    if (selected)
        scrollTo(*selected, false);
    else if (!m_options.isEmpty())
        scrollTo(m_options.first(), false);
}

void TimePickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RoundedBackground{Theme::overlayBackground(), Theme::customBorder(), 0.5, 12, false, false}.paint(
        painter, QRectF(rect()));
}
