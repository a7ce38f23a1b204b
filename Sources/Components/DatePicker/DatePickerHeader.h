#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

// One month chevron: a 28-point square with a rounded hover fill.
class DatePickerChevron : public QAbstractButton {
    Q_OBJECT
public:
    enum class Direction { backward, forward };
    DatePickerChevron(Direction direction, bool isInsideOverlay, QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QColor fillColor() const; // transparent unless hovered
    QColor symbolColor() const;
    QSize sizeHint() const override { return QSize(28, 28); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Direction m_direction;
    bool m_insideOverlay;
    bool m_hovering = false;
};

// The picker's top row: the month title at the leading edge and the two
// chevrons at the trailing edge.
class DatePickerHeader : public QWidget {
    Q_OBJECT
public:
    DatePickerHeader(const QString& monthTitle, std::function<void()> onBackwardTap, std::function<void()> onForwardTap,
                     bool isInsideOverlay, QWidget* parent = nullptr);

    void setMonthTitle(const QString& monthTitle);
    QString monthTitle() const;
    QLabel* titleLabel() const { return m_title; }
    DatePickerChevron* backwardChevron() const { return m_backward; }
    DatePickerChevron* forwardChevron() const { return m_forward; }
    QColor textColor() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyFont();
    void applyColor();

    bool m_insideOverlay;
    QLabel* m_title;
    DatePickerChevron* m_backward;
    DatePickerChevron* m_forward;
};
