#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QWidget>

namespace ComponentTest {

inline void hover(QWidget* w, bool inside)
{
    if (inside) {
        const QPointF pos(w->width() / 2.0, w->height() / 2.0);
        QEnterEvent e(pos, w->mapToGlobal(pos), w->mapToGlobal(pos));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

// The widget's own drawing on a transparent image (no parent background).
inline QImage render(QWidget* w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Colours compared within a small tolerance (antialiasing, rounding).
inline bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// `over` drawn at its alpha on an opaque `base`.
inline QColor blend(QColor over, QColor base)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + base.redF() * (1 - a)),
                            float(over.greenF() * a + base.greenF() * (1 - a)),
                            float(over.blueF() * a + base.blueF() * (1 - a)));
}

} // namespace ComponentTest
