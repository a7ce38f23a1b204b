#pragma once

#include <QCheckBox>

// A check box drawn in the theme's colours: a grey-edged box that fills with the
// accent and a white tick when checked, readable on the light and the dark card
// (the platform style edges it in a shade of the window, lost on a dark card).
// Its label, if any, follows in the widget's font and text colour.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int boxSize = 14;

    explicit CheckBox(const QString& text = QString(), QWidget* parent = nullptr);
    explicit CheckBox(QWidget* parent) : CheckBox(QString(), parent) {}

    // The box's fill and edge as drawn for the current state.
    QColor boxFill() const;
    QColor boxEdge() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
