#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

// One animated number of a widget (a tint, an opacity, a position): a new
// target eases from the value shown now, and each step repaints the widget.
// The springs of the design map to an easing of about their response time:
// a damped spring (0.85 and more) to ease-out, a bouncier one to a small overshoot.
class Tween : public QObject {
public:
    Tween(QWidget* target, double value, int durationMs, QEasingCurve curve = QEasingCurve::OutCubic);

    // Spring of the hover tints: response 0.15 s, damping 0.85.
    static Tween* hoverSpring(QWidget* target, double value);
    // The easing of a spring of this damping fraction: ease-out from 0.85 on,
    // below that an overshoot as high as the spring's first one.
    static QEasingCurve springCurve(double damping);

    double value() const { return m_value; }
    double target() const { return m_target; }
    void setTarget(double target);
    void jumpTo(double value);
    bool isRunning() const;
    QVariantAnimation* animation() const { return m_animation; }

private:
    QWidget* m_widget;
    double m_value;
    double m_target;
    QVariantAnimation* m_animation;
};
