/*
 * Edits a start and an end as text while keeping two pairs of dates: the ones last handed in and
 * the internal ones that typing can move. Each edit runs validateTime, which changes only the
 * validity and the look. Return and leaving a field run takeTime, which moves the internal dates
 * and reports them through the callback. The update functions go the other way and write the
 * internal dates into the fields, first when the widget is shown.
 */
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
    // Both fields are wired alike; `field` is captured by value because the handlers outlive this
    // constructor.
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
            // The old reason goes as soon as the text changes; validateTime gives an unreadable
            // text the error look but no new reason.
            setRefusal(field, QString());
            validateTime(text, field);
        });
        // Left by Tab or a click elsewhere: the typed time is not lost.
        connect(editor, &EditorTextField::editingFinished, this, [this, field] { leaveField(field); });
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

// An end is placed relative to the internal start, so the same text can give another date once the
// start has moved: "09:00" is the next day after a start at 10:00.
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
    // A start keeps the length, so any time that reads will do.
    const bool reads = parseTime(text, field).has_value();
    (field == EditorField::startTime ? m_isStartTimeValid : m_isEndTimeValid) = reads;
    applyStates();
}

// Takes the field's text over into the internal dates. Returns false only for a text that gives no
// date, and then the dates stay untouched and nothing is reported; a time equal to the present one
// still counts as taken.
bool TimeSelectorView::takeTime(EditorField field)
{
    const QString& text = field == EditorField::startTime ? m_startTimeText : m_endTimeText;
    const std::optional<Date> date = parseTime(text, field);
    if (!date) {
        (field == EditorField::startTime ? m_isStartTimeValid : m_isEndTimeValid) = false;
        setRefusal(field, tr("\"%1\" is not a time.").arg(text.trimmed()));
        applyStates();
        return false;
    }
    // A time already taken over (left, then Return) is not reported again.
    const bool same = *date == (field == EditorField::startTime ? m_internalStartDate : m_internalEndDate);
    // `same` has to be worked out before this point, because the branches overwrite the dates it
    // compares with.
    if (field == EditorField::startTime) {
        // As a start chosen from the list: the item keeps its length.
        const double length = std::max(0.0, m_internalEndDate.timeIntervalSince(m_internalStartDate));
        // The length is measured before the start is overwritten. For 09:00 to 10:30, typing 11:00
        // keeps 5400 seconds and moves the end to 12:30; an end before the start counts as length
        // zero.
        m_internalStartDate = *date;
        m_internalEndDate = date->addingTimeInterval(length);
        updateEndTimeText();
    } else {
        m_internalEndDate = *date;
    }
    m_isStartTimeValid = true;
    m_isEndTimeValid = true;
    setRefusal(field, QString());
    applyStates();
    // The report comes last, so a callback that hands dates back through the setters finds the
    // dates, flags and reasons already settled.
    if (m_onTimeChange && !same)
        m_onTimeChange(m_internalStartDate, m_internalEndDate);
    return true;
}

void TimeSelectorView::commitTime(EditorField field)
{
    // The result is not looked at: the focus is cleared and the signal sent for a refused text
    // too. Should clearing the focus also end the editing, leaveField takes the same time again,
    // and `same` prevents a second report.
    takeTime(field);
    m_focus->clear();
    emit submitted();
}

void TimeSelectorView::leaveField(EditorField field)
{
    if (takeTime(field))
        return;
    // The stored time comes back; the error look and the reason stay until the next edit.
    const QString why = refusal(field);
    // Writing the stored time back validates it and turns the flag true, so the flag and the saved
    // reason are set again afterwards, before applyStates shows them.
    if (field == EditorField::startTime)
        updateStartTimeText();
    else
        updateEndTimeText();
    (field == EditorField::startTime ? m_isStartTimeValid : m_isEndTimeValid) = false;
    setRefusal(field, why);
    applyStates();
}

QString TimeSelectorView::refusal(EditorField field) const
{
    // The tooltip is the only place where the reason is kept, so a tooltip set for another purpose
    // would be returned as a refusal.
    return (field == EditorField::startTime ? m_startField : m_endField)->toolTip();
}

void TimeSelectorView::setRefusal(EditorField field, const QString& why)
{
    EditorTextField* editor = field == EditorField::startTime ? m_startField : m_endField;
    editor->setToolTip(why);
    editor->input()->setAccessibleDescription(why);
}

void TimeSelectorView::updateStartTimeText()
{
    // "HH:mm" is a form that readTime accepts, so the text written here can be read back by
    // validateTime.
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
    // The comparison is with the date last handed in, not with the internal one. A typed start
    // that the embedding view hands back therefore passes, and the field is rewritten as "HH:mm",
    // so "9" becomes "09:00".
    if (startDate == m_startDate)
        return;
    m_startDate = startDate;
    // Only the start moves here; unlike in takeTime, the end is not shifted to keep the length.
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
    // The internal start stays as it is, so a view that moves both dates has to call both setters.
    m_internalEndDate = endDate;
    updateEndTimeText();
    // The start is valid only before the new end.
    if (!m_startTimeText.isEmpty())
        validateTime(m_startTimeText, EditorField::startTime);
}

void TimeSelectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show fills the fields, so hiding and showing again keeps a typed text. Before
    // that a text can be empty, which is why each setter validates the other field only when it
    // has text.
    if (m_shown)
        return;
    m_shown = true;
    updateStartTimeText();
    updateEndTimeText();
}
