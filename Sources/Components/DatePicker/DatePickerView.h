#pragma once

#include "Components/DatePicker/DatePickerFeature.h"
#include "Components/DatePicker/DaySelection.h"

#include <QWidget>

class DatePickerHeader;
class DaySelectionView;
class QLabel;

// The month date picker: header, weekday initials Sunday to Saturday and six
// weeks of days. A click on a day sends `DateSelected` with its 00:00.
// The grid is one Tab stop (the day the keyboard is on, else the selected
// day, today or the first of the month); the arrow keys move between days
// (Up and Down by a week, Home and End to the week's ends, Page Up and Page
// Down by a month, past the grid's edge into the next or previous month);
// Return, Enter and Space pick the day.
class DatePickerView : public QWidget {
    Q_OBJECT
public:
    // `height` is the content's height (the padding comes on top); 0 sizes the
    // picker by its width.
    DatePickerView(arch::Store<DatePickerFeature> store, double height = 0, bool isInsideOverlay = false,
                   QWidget* parent = nullptr);

    const arch::Store<DatePickerFeature>& store() const { return m_store; }
    DatePickerHeader* header() const { return m_header; }
    QList<QLabel*> weekdayLabels() const { return m_weekdays; }
    QList<DaySelectionView*> dayViews() const { return m_cells; }
    // The day cell Tab reaches.
    DaySelectionView* tabStop() const;
    const MonthGrid& grid() const { return m_grid; }

    static constexpr int padding = 12;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_height <= 0; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void layoutGrid();
    void applyWeekdayStyle();
    int tabStopIndex() const;
    void applyTabStop();
    static bool movesDay(const QKeyEvent* event);
    bool handleDayKey(int index, QKeyEvent* event);

    arch::Store<DatePickerFeature> m_store;
    double m_height;
    bool m_insideOverlay;
    arch::CalendarValue m_calendar;
    std::function<Date()> m_now;
    DatePickerHeader* m_header = nullptr;
    QWidget* m_gridHost = nullptr;
    QList<QLabel*> m_weekdays;
    QList<DaySelectionView*> m_cells;
    MonthGrid m_grid;
    bool m_appeared = false;
    QDate m_keyDay; // the day the keyboard moved to, while the picker shows it
};
