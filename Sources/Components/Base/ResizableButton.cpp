/*
 * Gives self-painted buttons their press, hover and focus behaviour. Pressing and releasing drive
 * an animation whose value, m_press, sets the scale and opacity that paintEvent applies before it
 * calls the subclass's paintLabel. Enter, leave and hide events keep m_hovering, and hoverChanged
 * is emitted only when that state flips. A font change renews the geometry as well as the picture,
 * since a size hint may depend on the font.
 */
#include "Components/Base/ResizableButton.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

void setLiteralButtonText(QAbstractButton* button, const QString& text)
{
    button->setText(text);
    button->setShortcut(QKeySequence()); // setText grabs the mnemonic of an "&"
    button->setAccessibleName(text);
}

ResizableButton::ResizableButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    // Reached with Tab, not taken by a click (a click keeps the focus where the user was typing).
    setFocusPolicy(Qt::TabFocus);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_press = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animatePress(true); });
    connect(this, &QAbstractButton::released, this, [this] { animatePress(false); });
    connect(&FontManager::shared(), &FontManager::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void ResizableButton::animatePress(bool down)
{
    m_animation->stop();
    // Starting from the present value avoids a jump: a release at 0.4 eases from 0.4 to 0, not
    // from 1.
    m_animation->setStartValue(m_press);
    m_animation->setEndValue(down ? 1.0 : 0.0);
    m_animation->start();
}

bool ResizableButton::clickOnReturn(QKeyEvent* event)
{
    // The keypad's Enter carries KeypadModifier, so that one is masked out. With another modifier
    // such as Shift, or on a disabled button, the key is left to the caller.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !isEnabled())
        return false;
    click();
    return true;
}

void ResizableButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(labelOpacity());
    const QPointF centre = QRectF(rect()).center();
    // Scales about the centre: fully pressed, a label 200 wide is drawn 197 wide, 1.5 in from each
    // side.
    painter.translate(centre);
    painter.scale(labelScale(), labelScale());
    painter.translate(-centre);
    paintLabel(painter, QRectF(rect()));
    // The ring shows where the keyboard moved the focus.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // The ring is drawn without the press scale and dimming, so it stays still while the label
        // shrinks.
        painter.resetTransform();
        painter.setOpacity(1.0);
        painter.setPen(QPen(Theme::customAccent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // A low button gets a smaller radius: at height 12 it is 5, half the height of the inset
        // ring.
        const double radius = qMin(8.0, height() / 2.0 - 1);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

void ResizableButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (!m_hovering) {
        // Set before the signal, so a slot that asks isHovering gets the new state.
        m_hovering = true;
        update();
        emit hoverChanged(true);
    }
}

void ResizableButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (m_hovering) {
        m_hovering = false;
        update();
        emit hoverChanged(false);
    }
}

void ResizableButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    if (m_hovering) {
        // Clearing the flag here also keeps a later leave event from emitting the signal twice.
        m_hovering = false;
        emit hoverChanged(false);
    }
}

void ResizableButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
}

bool ResizableButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos); // transparent parts of the label take clicks too
}
