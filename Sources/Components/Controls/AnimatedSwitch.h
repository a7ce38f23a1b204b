#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

// The miniature 18 by 11 point on/off switch. A click, Space or Return flips it
// and reports the new value; a new value from the owner (`setOn`) is followed.
class AnimatedSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr double switchWidth = 18;
    static constexpr double switchHeight = 11;
    static constexpr double knobSize = 9;
    static constexpr int animationDurationMs = 300;

    AnimatedSwitch(bool isOn, std::function<void(bool)> onSwitch, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    // What a click does: the value flips and is reported. Space and Return do the same.
    void flip();
    bool isHovering() const { return m_hovering; }
    // The track's colour at rest for the current value and hover.
    QColor trackColor() const;
    // The track as drawn now, fading between the two over 0.3 s.
    QColor shownTrackColor() const;
    class Tween* trackProgress() const { return m_trackOn; }
    // The knob's rectangle at rest for the current value.
    QRectF knobRect() const;

    QSize sizeHint() const override { return QSize(int(switchWidth), int(switchHeight)); }

signals:
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateTo(bool on);
    void notifyState();

    bool m_on;
    bool m_hovering = false;
    double m_position; // 0 off .. 1 on
    std::function<void(bool)> m_onSwitch;
    QVariantAnimation* m_animation;
    class Tween* m_trackOn;
    class Tween* m_trackHover;
};
