#pragma once

#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/UserCalendar.h"

#include <QWidget>

#include <functional>
#include <optional>

class PickerButton;
class QLabel;
class QVBoxLayout;

// The calendars an event can be moved to: the writable system calendars under
// "Apple Calendar" and the writable online ones under "Google Calendar", in
// the order of the shared list. A click marks the row and reports its id.
// Given a source, only the writable calendars of that source are offered.
class CalendarPickerView : public QWidget {
    Q_OBJECT
public:
    CalendarPickerView(QString selectedCalendarID, std::function<void(const QString&)> onCalendarSelection,
                       std::optional<CalendarSource> source = std::nullopt, QWidget* parent = nullptr);

    QString selectedCalendarID() const { return m_selectedCalendarID; }
    QList<PickerButton*> rows() const { return m_rows; }
    QList<QLabel*> headers() const { return m_headers; }
    // The calendar id of each row, in the same order.
    QStringList rowIDs() const { return m_ids; }

private:
    void rebuild();

    arch::Shared<arch::IdentifiedArray<UserCalendar>> m_allCalendars;
    QString m_selectedCalendarID;
    std::optional<CalendarSource> m_source;
    std::function<void(const QString&)> m_onCalendarSelection;
    QVBoxLayout* m_column;
    QList<PickerButton*> m_rows;
    QList<QLabel*> m_headers;
    QStringList m_ids;
};
