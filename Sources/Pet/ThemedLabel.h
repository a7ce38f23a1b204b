#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

// A plain-text label drawn in a theme colour read when it paints, so it
// follows a change between the light and the dark scheme.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString& text, std::function<QColor()> color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> m_color;
};
