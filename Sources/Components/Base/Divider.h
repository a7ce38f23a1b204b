#pragma once

#include <QWidget>

// A thin separator in the border colour of the current scheme (redrawn when
// the scheme changes, unlike a style sheet fixed when it was made).
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, double opacity = 1.0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
};
