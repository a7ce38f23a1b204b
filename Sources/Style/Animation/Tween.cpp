/*
 * Runs a QVariantAnimation whose steps are copied into m_value, followed by a repaint of the
 * widget. The widget is also the parent, so it must not be null, and the tween is deleted with it.
 */
#include "Style/Animation/Tween.h"

#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

Tween::Tween(QWidget* target, double value, int durationMs, QEasingCurve curve)
    : QObject(target)
    , m_widget(target)
    , m_value(value)
    , m_target(value)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        m_widget->update();
    });
}

Tween* Tween::hoverSpring(QWidget* target, double value)
{
    return new Tween(target, value, 150, QEasingCurve::OutCubic);
}

QEasingCurve Tween::springCurve(double damping)
{
    if (damping >= 0.85)
        return QEasingCurve::OutCubic;
    // A spring's first overshoot is exp(-pi z / sqrt(1 - z^2)); the back
    // curve with overshoot s peaks 4 s^3 / (27 (s + 1)^2) above its end.
    const double z = std::max(0.05, damping);
    // Damping 0.7 gives exp(-3.08), about 0.046, and the search ends near s = 1.12. The peak grows
    // with s, so halving works; the floor of 0.05 asks for about 0.85, still below the 1.22
    // reached at s = 10.
    const double overshoot = std::exp(-M_PI * z / std::sqrt(1 - z * z));
    double low = 0, high = 10;
    for (int i = 0; i < 40; ++i) {
        const double s = (low + high) / 2;
        (4 * s * s * s / (27 * (s + 1) * (s + 1)) < overshoot ? low : high) = s;
    }
    QEasingCurve curve(QEasingCurve::OutBack);
    curve.setOvershoot((low + high) / 2);
    return curve;
}

void Tween::setTarget(double target)
{
    // Asking again for the same target must not restart an easing under way.
    if (target == m_target)
        return;
    m_target = target;
    m_animation->stop();
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}

// Sets both numbers, so a later setTarget() with this same value starts nothing.
void Tween::jumpTo(double value)
{
    m_animation->stop();
    m_value = m_target = value;
    m_widget->update();
}

bool Tween::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}
