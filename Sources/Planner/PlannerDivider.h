#pragma once

#include <QWidget>

// A thin separator in the border colour of the current scheme (redrawn when
// the scheme changes, unlike a style sheet fixed when it was made).
class PlannerDivider : public QWidget {
    Q_OBJECT
public:
    PlannerDivider(Qt::Orientation orientation, double opacity = 1.0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
};
