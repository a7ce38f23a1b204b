#pragma once

#include "Components/Editor/EditorField.h"
#include "Components/TimeFields/TimeInput.h"

#include <QWidget>

#include <functional>

class EditorTextField;
class FocusBinding;

// The start and end time fields of the task and event editors. Typing marks
// a text that cannot be used; Return takes the time over (a new start keeps
// the item's length), reports both dates and clears the focus. Leaving a field
// otherwise takes a usable time over too, or puts the stored one back and says
// why. Dates handed in by the embedding view are shown without being reported
// back.
class TimeSelectorView : public QWidget {
    Q_OBJECT
public:
    // `focusedField` is the editor's focus value (keys of EditorField).
    TimeSelectorView(FocusBinding* focusedField, Date startDate, Date endDate,
                     std::function<void(Date start, Date end)> onTimeChange, QWidget* parent = nullptr);

    // The embedding view's dates; a value equal to the last one changes nothing.
    void setStartDate(Date startDate);
    void setEndDate(Date endDate);

    EditorTextField* startField() const { return m_startField; }
    EditorTextField* endField() const { return m_endField; }
    QString startTimeText() const { return m_startTimeText; }
    QString endTimeText() const { return m_endTimeText; }
    bool isStartTimeValid() const { return m_isStartTimeValid; }
    bool isEndTimeValid() const { return m_isEndTimeValid; }
    Date internalStartDate() const { return m_internalStartDate; }
    Date internalEndDate() const { return m_internalEndDate; }

    // The typed text as a date of the field, or nothing.
    std::optional<Date> parseTime(const QString& text, EditorField field) const;
    void commitTime(EditorField field);
    // Why the field's last entry was refused; empty when it was not.
    QString refusal(EditorField field) const;

signals:
    // Return took a field's time over: the embedding editor ends the focus on the times (its
    // state's too, which closes the times list beside them).
    void submitted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void validateTime(const QString& text, EditorField field);
    bool takeTime(EditorField field);
    void leaveField(EditorField field);
    void setRefusal(EditorField field, const QString& why);
    void updateStartTimeText();
    void updateEndTimeText();
    void applyStates();

    FocusBinding* m_focus;
    std::function<void(Date, Date)> m_onTimeChange;
    arch::CalendarValue m_calendar;
    QString m_startTimeText;
    QString m_endTimeText;
    bool m_isStartTimeValid = true;
    bool m_isEndTimeValid = true;
    Date m_startDate; // as the embedding view last gave them
    Date m_endDate;
    Date m_internalStartDate;
    Date m_internalEndDate;
    EditorTextField* m_startField = nullptr;
    EditorTextField* m_endField = nullptr;
    bool m_shown = false;
};
