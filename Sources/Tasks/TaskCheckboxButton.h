#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <functional>

// The 14-point square checkbox of a task row: accent fill and a checkmark when
// done, a border in `color` otherwise. It only shows `done` and runs its
// action when pressed; it shrinks to 75 % while held down.
class TaskCheckboxButton : public QAbstractButton {
    Q_OBJECT
public:
    TaskCheckboxButton(std::function<void()> action, QColor color, bool done, QWidget* parent = nullptr);

    bool done() const { return m_done; }
    void setDone(bool done);
    // The edge's colour, set again as the scheme changes.
    void setColor(const QColor& color);
    // The task's title, in the name a screen reader gives the box ("Mark Buy milk as completed").
    void setTitle(const QString& title);
    double scale() const { return m_scale; }
    QSize sizeHint() const override { return QSize(14, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animateScale(double to);
    void name();

    std::function<void()> m_action;
    QColor m_color;
    bool m_done = false;
    QString m_title;
    double m_scale = 1.0;
    QVariantAnimation m_press;
};
