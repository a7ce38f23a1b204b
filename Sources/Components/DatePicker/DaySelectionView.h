#pragma once

#include "Components/DatePicker/DaySelection.h"

#include <QAbstractButton>

#include <functional>

// One square day of the month grid: the number (a star for today, the month's
// short name above the first of a month), the accent mark of the selected
// day and the light band of the marked range or of the pointer.
class DaySelectionView : public QAbstractButton {
    Q_OBJECT
public:
    // `now` and `calendar` judge today and past days.
    DaySelectionView(double frameDimension, bool isInsideOverlay, DaySelection daySelection,
                     std::function<Date()> now, arch::CalendarValue calendar, QWidget* parent = nullptr);

    const DaySelection& daySelection() const { return m_day; }
    // A new day for this cell (a rebuild of the grid): the hover is the pointer's.
    void setDaySelection(DaySelection daySelection);
    void setFrameDimension(double frameDimension);
    double frameDimension() const { return m_frame; }
    bool isHovering() const { return m_hovering; }

    bool isToday() const;
    bool isBeforeNow() const;
    bool isStartDay() const;
    bool isEndDay() const;
    bool isInRange() const;
    // What is drawn, for tests and screenshots.
    double bandOpacity() const;
    double leadingRadius() const;
    double trailingRadius() const;
    bool showsSelectionMark() const { return m_day.isSelected; }
    QColor numberColor() const;
    QColor abbreviationColor() const;
    // The grey of a day gone by.
    QColor pastColor() const;
    QString numberText() const; // empty for today (the star)

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A closed picker leaves no day looking hovered for its next opening.
    void hideEvent(QHideEvent* event) override;

private:
    void updateAccessibleName();

    double m_frame;
    bool m_insideOverlay;
    DaySelection m_day;
    std::function<Date()> m_now;
    arch::CalendarValue m_calendar;
    bool m_hovering = false;
    QMetaObject::Connection m_startWatch;
    QMetaObject::Connection m_endWatch;
};
