#pragma once

#include <QAbstractButton>

class QKeyEvent;
class QVariantAnimation;

// Sets a button's title as given: an "&" in a text from data ("R&D") is
// drawn, not taken as a keyboard mnemonic, and names the button whole.
void setLiteralButtonText(QAbstractButton* button, const QString& text);

// The press style of the application's buttons: while pressed the label
// shrinks to 98.5 % and dims to 80 % (eased over 0.2 s); disabled, it is drawn
// at half opacity. Subclasses paint the label and report the hover state.
class ResizableButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ResizableButton(QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    // 0 at rest, 1 fully pressed.
    double pressProgress() const { return m_press; }
    double labelScale() const { return 1.0 - 0.015 * m_press; }
    double labelOpacity() const { return (1.0 - 0.2 * m_press) * (isEnabled() ? 1.0 : 0.5); }

signals:
    void hoverChanged(bool hovering);

protected:
    virtual void paintLabel(QPainter& painter, const QRectF& rect) = 0;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Hidden (its list closed by a choice), it is no longer under the pointer: no hover
    // is left on it to greet the list's next opening.
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    // Return and Enter click as Space does, for rows that open or choose; true when taken.
    bool clickOnReturn(QKeyEvent* event);

private:
    void animatePress(bool down);

    bool m_hovering = false;
    double m_press = 0.0;
    QVariantAnimation* m_animation = nullptr;
};
