#pragma once

#include <QRect>
#include <QScrollBar>

// A scroll bar that paints again only when what it draws changes: a list that grows or shrinks
// by a row under a long page changes the bar's range, most often without moving its handle by a
// pixel or reaching or leaving either end.
class SteadyScrollBar : public QScrollBar {
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    Look m_drawn;
    bool m_painted = false;
};
