#pragma once

#include <QSlider>
#include <QWidget>

#include <functional>

class QLabel;

// The slider of TickedSlider: one tick under each stop, in a theme colour.
class TickSlider : public QSlider {
    Q_OBJECT
public:
    explicit TickSlider(QWidget* parent = nullptr);
    // Centre of the handle at `value`, in the slider's coordinates.
    double stopX(int value) const;
    double handleWidth() const;
    static QColor tickColor();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A slider that stops at `numberOfTickMarks` evenly spaced values, with one
// label per stop under it (first at the leading edge, last at the trailing),
// each centred under its tick.
class TickedSlider : public QWidget {
    Q_OBJECT
public:
    TickedSlider(double value, double lower, double upper, int numberOfTickMarks, const QStringList& tickLabels,
                 std::function<void(double)> onValueChanged, QWidget* parent = nullptr);

    double value() const;
    void setValue(double value);
    double step() const { return (m_upper - m_lower) / (m_ticks - 1); }
    TickSlider* slider() const { return m_slider; }
    QList<QLabel*> labels() const { return m_labels; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    int labelHeight() const;

    double m_lower;
    double m_upper;
    int m_ticks;
    TickSlider* m_slider;
    QList<QLabel*> m_labels;
};
