#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

// A slider that stops at `numberOfTickMarks` evenly spaced values, with one
// label per stop under it (first at the leading edge, last at the trailing).
class TickedSlider : public QWidget {
    Q_OBJECT
public:
    TickedSlider(double value, double lower, double upper, int numberOfTickMarks, const QStringList& tickLabels,
                 std::function<void(double)> onValueChanged, QWidget* parent = nullptr);

    double value() const;
    void setValue(double value);
    double step() const { return (m_upper - m_lower) / (m_ticks - 1); }
    QSlider* slider() const { return m_slider; }
    QList<QLabel*> labels() const { return m_labels; }

private:
    double m_lower;
    double m_upper;
    int m_ticks;
    QSlider* m_slider;
    QList<QLabel*> m_labels;
};
