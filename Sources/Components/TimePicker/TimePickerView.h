#pragma once

#include "Components/TimePicker/TimePickerFeature.h"

#include <QWidget>

#include <functional>

class PickerButton;
class QScrollArea;
class QVariantAnimation;

// The time list of the task and event editors' time panels: 160 by 400
// points, one row per time of `timeOptions`. It owns its store; each click
// sends `TimeButtonTapped` and then reports the row's date.
class TimePickerView : public QWidget {
    Q_OBJECT
public:
    TimePickerView(std::function<void(Date)> onTimeSelected, bool isForEndTime, Date startDate,
                   std::optional<Date> selectedDate, QWidget* parent = nullptr);

    const arch::Store<TimePickerFeature>& store() const { return m_store; }
    QList<PickerButton*> rows() const { return m_rows; }
    const QList<Date>& options() const { return m_options; }
    PickerButton* row(Date date) const; // null when the list has no such time
    QScrollArea* scrollArea() const { return m_scroll; }
    QVariantAnimation* scrollAnimation() const { return m_scrollAnimation; }

    static constexpr int fixedWidth = 160;
    static constexpr int fixedHeight = 400;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    void markSelection();
    void scrollTo(Date date, bool animated);

    arch::Store<TimePickerFeature> m_store;
    std::function<void(Date)> m_onTimeSelected;
    arch::CalendarValue m_calendar;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
    QList<PickerButton*> m_rows;
    QList<Date> m_options;
    bool m_shown = false;
};
