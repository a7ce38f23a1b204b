#include "Components/TimeFields/TimeSelectorView.h"

#include "Components/DatePicker/PickerCalendar.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/FocusBinding.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TimeSelectorView::TimeSelectorView(FocusBinding* focusedField, Date startDate, Date endDate,
                                   std::function<void(Date, Date)> onTimeChange, QWidget* parent)
    : QWidget(parent)
    , m_focus(focusedField ? focusedField : new FocusBinding(this))
    , m_onTimeChange(std::move(onTimeChange))
    , m_calendar(arch::dependency<arch::CalendarProvider>())
    , m_startDate(startDate)
    , m_endDate(endDate)
    , m_internalStartDate(startDate)
    , m_internalEndDate(endDate)
{
    auto makeField = [this](EditorField field, const QString& icon, const QString& placeholder) {
        EditorTextField::Options options;
        options.clearButton = false;
        options.field = rawValue(field);
        options.focusState = m_focus;
        options.icon = icon;
        options.lineLimit = 3;
        options.placeholder = placeholder;
        options.textColor = Theme::neutral;
        options.onSubmit = [this, field] { commitTime(field); };
        auto* editor = new EditorTextField(options, this);
        editor->input()->setAccessibleName(placeholder);
        connect(editor, &EditorTextField::textEdited, this, [this, field](const QString& text) {
            (field == EditorField::startTime ? m_startTimeText : m_endTimeText) = text;
            validateTime(text, field);
        });
        return editor;
    };
    m_startField = makeField(EditorField::startTime, QStringLiteral("clock"), QStringLiteral("Start Time"));
    m_endField = makeField(EditorField::endTime, QStringLiteral("clock.arrow.circlepath"), QStringLiteral("End Time"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_startField);
    row->addWidget(m_endField);
    column->addLayout(row);
}

std::optional<Date> TimeSelectorView::parseTime(const QString& text, EditorField field) const
{
    const std::optional<TimeInput::HourMinute> time = TimeInput::readTime(text);
    if (!time)
        return std::nullopt;
    if (field == EditorField::endTime)
        return TimeInput::placeEnd(*time, m_internalStartDate, m_internalEndDate, m_calendar);
    return TimeInput::placeStart(*time, m_internalStartDate, m_calendar);
}

void TimeSelectorView::validateTime(const QString& text, EditorField field)
{
    const std::optional<Date> date = parseTime(text, field);
    if (field == EditorField::startTime)
        m_isStartTimeValid = date && *date < m_internalEndDate;
    else
        m_isEndTimeValid = date.has_value();
    applyStates();
}

void TimeSelectorView::commitTime(EditorField field)
{
    if (field == EditorField::startTime) {
        if (const std::optional<Date> start = parseTime(m_startTimeText, field)) {
            m_internalStartDate = *start;
            if (m_internalEndDate < *start) {
                m_internalEndDate = start->addingTimeInterval(3600);
                updateEndTimeText();
                m_isStartTimeValid = true;
                m_isEndTimeValid = true;
            } else {
                m_isStartTimeValid = true;
            }
            applyStates();
            if (m_onTimeChange)
                m_onTimeChange(m_internalStartDate, m_internalEndDate);
        } else {
            m_isStartTimeValid = false;
            applyStates();
        }
    } else {
        if (const std::optional<Date> end = parseTime(m_endTimeText, field)) {
            m_internalEndDate = *end;
            if (*end < m_internalStartDate) {
                m_internalStartDate = end->addingTimeInterval(-3600);
                updateStartTimeText();
            } else {
                m_isEndTimeValid = true;
            }
            applyStates();
            if (m_onTimeChange)
                m_onTimeChange(m_internalStartDate, m_internalEndDate);
        } else {
            m_isEndTimeValid = false;
            applyStates();
        }
    }
    m_focus->clear();
}

void TimeSelectorView::updateStartTimeText()
{
    m_startTimeText = PickerCalendar::format(m_internalStartDate, QStringLiteral("HH:mm"), m_calendar);
    m_startField->setText(m_startTimeText);
    validateTime(m_startTimeText, EditorField::startTime);
}

void TimeSelectorView::updateEndTimeText()
{
    m_endTimeText = PickerCalendar::format(m_internalEndDate, QStringLiteral("HH:mm"), m_calendar);
    m_endField->setText(m_endTimeText);
    validateTime(m_endTimeText, EditorField::endTime);
}

void TimeSelectorView::applyStates()
{
    m_startField->setTextFieldState(m_isStartTimeValid ? TextFieldState::normal : TextFieldState::error);
    m_endField->setTextFieldState(m_isEndTimeValid ? TextFieldState::normal : TextFieldState::error);
}

void TimeSelectorView::setStartDate(Date startDate)
{
    if (startDate == m_startDate)
        return;
    m_startDate = startDate;
    m_internalStartDate = startDate;
    updateStartTimeText();
    // The end is judged against the new start (the event may have moved past it).
    if (!m_endTimeText.isEmpty())
        validateTime(m_endTimeText, EditorField::endTime);
}

void TimeSelectorView::setEndDate(Date endDate)
{
    if (endDate == m_endDate)
        return;
    m_endDate = endDate;
    m_internalEndDate = endDate;
    updateEndTimeText();
    // The start is valid only before the new end.
    if (!m_startTimeText.isEmpty())
        validateTime(m_startTimeText, EditorField::startTime);
}

void TimeSelectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    updateStartTimeText();
    updateEndTimeText();
}
