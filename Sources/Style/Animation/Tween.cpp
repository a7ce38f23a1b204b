#include "Style/Animation/Tween.h"

#include <QVariantAnimation>
#include <QWidget>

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

void Tween::setTarget(double target)
{
    if (target == m_target)
        return;
    m_target = target;
    m_animation->stop();
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}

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
