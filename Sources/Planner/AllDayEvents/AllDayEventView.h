#pragma once

#include "Arch/Store.h"
#include "Planner/Event/EventFeature.h"

#include <QWidget>

// One all-day event on one day of the strip: an 18-point band in the
// event's colour, with a bar and the title on the event's first day, its
// ends rounded only where the event starts and ends. A click selects it.
class AllDayEventView : public QWidget {
    Q_OBJECT
public:
    // With no chip of the day before beside it (a day of its own, the first column of a
    // week), a day that continues the event names it too.
    void setTitledOnEveryDay(bool titled);
    bool showsTitle() const;
    explicit AllDayEventView(EventFeature::State state, QWidget* parent = nullptr);

    const arch::Store<EventFeature>& store() const { return m_store; }
    bool isStartDay() const;
    bool isEndDay() const;
    bool isPendingInvitation() const;
    bool isDeclined() const;

    QSize sizeHint() const override { return QSize(80, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    arch::Store<EventFeature> m_store;
    arch::CalendarValue m_calendar;
    bool m_hovering = false;
    bool m_titledOnEveryDay = false;
};
