/*
 * Draws an on/off switch and handles its mouse, keyboard and assistive input. Every user route
 * ends in flip, which changes the state, starts the animations and tells listeners; setOn is the
 * quiet route for code. The logical state m_on changes at once, while the knob position, track
 * colour and hover dimming each follow on their own animation. Painting uses the animated values,
 * whereas trackColor and knobRect report the settled ones. An accessibility interface, installed
 * with the first switch, exposes the control as a check box.
 */
#include "Components/Controls/AnimatedSwitch.h"

#include "Style/Animation/Tween.h"
#include "Style/Theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// A check box to assistive tools, with its state, that the press action flips.
class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(AnimatedSwitch* toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox)
    {
        addControllingSignal(QStringLiteral("switched(bool)"));
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<AnimatedSwitch*>(widget())->isOn();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    // Both names lead to flip, so an assistive tool sets off the same signal and callback as a
    // click. Other names are ignored.
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == toggleAction())
            static_cast<AnimatedSwitch*>(widget())->flip();
    }
};

// The class is matched by its literal name, so renaming AnimatedSwitch or moving it into a
// namespace means changing the string too. Returning null leaves other objects to the remaining
// factories.
QAccessibleInterface* switchAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("AnimatedSwitch") && object && object->isWidgetType())
        return new SwitchAccessible(static_cast<AnimatedSwitch*>(object));
    return nullptr;
}

} // namespace

// The position and the track progress both start at their resting value, so a switch created on
// appears on without animating.
AnimatedSwitch::AnimatedSwitch(bool isOn, std::function<void(bool)> onSwitch, QWidget* parent)
    : QWidget(parent)
    , m_on(isOn)
    , m_position(isOn ? 1.0 : 0.0)
    , m_onSwitch(std::move(onSwitch))
    , m_animation(new QVariantAnimation(this))
    , m_trackOn(new Tween(this, isOn ? 1.0 : 0.0, animationDurationMs, QEasingCurve::InOutQuad))
    , m_trackHover(Tween::hoverSpring(this, 0.0))
{
    setFixedSize(int(switchWidth), int(switchHeight));
    setAttribute(Qt::WA_Hover);
    // A function-local static runs its initialiser once, so the factory is installed a single time
    // however many switches are made.
    static const bool factoryInstalled = (QAccessible::installFactory(switchAccessibleFactory), true);
    (void)factoryInstalled;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("drawsFocusRing", true);
    setAccessibleName(QStringLiteral("toggle"));
    m_animation->setDuration(animationDurationMs);
    // OutBack overshoots before it settles, so m_position can briefly go above 1 or below 0.
    m_animation->setEasingCurve(QEasingCurve::OutBack);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toDouble();
        update();
    });
}

// Setting the current value does nothing. A real change animates and informs assistive tools but
// neither emits switched nor calls m_onSwitch, so a handler can set the switch without triggering
// itself again.
void AnimatedSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    animateTo(on);
    notifyState();
}

// The state is updated before anyone is told, so a listener that calls isOn() already sees the new
// value.
void AnimatedSwitch::flip()
{
    m_on = !m_on;
    animateTo(m_on);
    notifyState();
    emit switched(m_on);
    if (m_onSwitch)
        m_onSwitch(m_on);
}

void AnimatedSwitch::notifyState()
{
    QAccessible::State changed;
    // Here the flag marks which state changed, not its new value, so it is true when switching off
    // as well. The value itself comes from SwitchAccessible::state.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void AnimatedSwitch::animateTo(bool on)
{
    m_animation->stop();
    // Starting from the drawn position keeps a quick second flip smooth: turned back at 0.6, the
    // knob runs from 0.6 to 0 instead of jumping to 1 first.
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
    // The track has its own tween because its curve does not overshoot, which keeps the colour
    // blend between its two ends.
    m_trackOn->setTarget(on ? 1.0 : 0.0);
    update();
}

QColor AnimatedSwitch::shownTrackColor() const
{
    // Off and on colours blended by the track's progress, then the hover dimming.
    const QColor off = Theme::withOpacity(QColor(0x8E, 0x8E, 0x93), 0.3);
    const QColor on = Theme::customAccent();
    const double t = m_trackOn->value();
    QColor c = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                                float(off.greenF() + (on.greenF() - off.greenF()) * t),
                                float(off.blueF() + (on.blueF() - off.blueF()) * t),
                                float(off.alphaF() + (on.alphaF() - off.alphaF()) * t));
    // At full hover the factor is 1 - 0.25 = 0.75, the same as trackColor uses.
    return Theme::withOpacity(c, 1.0 - 0.25 * m_trackHover->value());
}

// The colour the track settles on for the current state and hover, with no animation in it.
QColor AnimatedSwitch::trackColor() const
{
    QColor c = m_on ? Theme::customAccent() : Theme::withOpacity(QColor(0x8E, 0x8E, 0x93), 0.3);
    return m_hovering ? Theme::withOpacity(c, 0.75) : c;
}

QRectF AnimatedSwitch::knobRect() const
{
    // Half the free width less 1, which leaves a gap of 1 between the resting knob and the end of
    // the track.
    const double offset = (switchWidth - knobSize) * 0.5 - 1;
    const double centreX = switchWidth / 2 + (m_on ? offset : -offset);
    return QRectF(centreX - knobSize / 2, (switchHeight - knobSize) / 2, knobSize, knobSize);
}

void AnimatedSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shownTrackColor());
    p.drawRoundedRect(QRectF(0, 0, switchWidth, switchHeight), switchHeight * 0.5, switchHeight * 0.5);
    const double offset = (switchWidth - knobSize) * 0.5 - 1;
    // Position 0 puts the centre at the left stop and 1 at the right one, matching knobRect once
    // the animation has ended.
    const double centreX = switchWidth / 2 - offset + 2 * offset * m_position;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(centreX - knobSize / 2, (switchHeight - knobSize) / 2, knobSize, knobSize));
    if (hasFocus()) {
        // Inside the widget's own 18 by 11: the ring is drawn over the track's edge.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::customAccent().darker(130), 1.5));
        // The inset is half the pen width of 1.5, so the whole stroke falls inside the widget and
        // is not clipped. The corner radius shrinks by the same amount to stay parallel to the
        // track.
        p.drawRoundedRect(QRectF(0.75, 0.75, switchWidth - 1.5, switchHeight - 1.5), switchHeight * 0.5 - 0.75,
                          switchHeight * 0.5 - 0.75);
    }
}

void AnimatedSwitch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        flip();
        return;
    }
    // Other keys go to the base class, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

void AnimatedSwitch::focusInEvent(QFocusEvent* event)
{
    // The focus ring depends on hasFocus(), so both gaining and losing focus ask for a repaint.
    update();
    QWidget::focusInEvent(event);
}

void AnimatedSwitch::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void AnimatedSwitch::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the press is this widget's; nothing below sees it
}

void AnimatedSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release inside the switch flips it, so dragging off before letting go cancels.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    flip();
}

void AnimatedSwitch::enterEvent(QEnterEvent*)
{
    // Two records of hover are kept: the flag for trackColor, which switches at once, and the
    // tween for the drawn colour, which eases.
    m_hovering = true;
    m_trackHover->setTarget(1.0);
    update();
}

void AnimatedSwitch::leaveEvent(QEvent*)
{
    m_hovering = false;
    m_trackHover->setTarget(0.0);
    update();
}
