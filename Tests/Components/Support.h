#pragma once

#include <QApplication>
#include <QStyle>
#include <QEnterEvent>
#include <QImage>
#include <QWidget>

#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Support/ReadableText.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QPixmap>

#include <optional>
#include <VelCore/DesignSystem/VelCoreAssets.h>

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

// The application palette of a scheme, from the theme's colours.
inline QPalette schemePalette()
{
    QPalette p = QApplication::style()->standardPalette();
    if (!Theme::isDark())
        return p;
    p.setColor(QPalette::Window, Theme::customBackground());
    p.setColor(QPalette::Base, Theme::customSecondaryBackground());
    p.setColor(QPalette::Button, Theme::customSecondaryBackground());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    return p;
}

// Writes the widget in light, in dark, in the rounded design and at 2x:
// <name>.png, <name>-dark.png, <name>-rounded.png and <name>@2x.png.
inline void screenshots(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELBIN_SCREENSHOT_DIR");
    if (!widget)
        return;
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    auto save = [&](const QString& suffix, qreal ratio = 1.0) {
        QApplication::processEvents();
        QPixmap pm(widget->size() * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(Theme::customBackground());
        widget->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
        TestSupport::drawChildWindows(widget, pm);
        if (ratio == 1.0)
            TestSupport::expectReadableText(widget, pm.toImage(), name + suffix);
        if (!dir.isEmpty())
            pm.save(dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png"));
    };
    save(QString());
    save(QStringLiteral("@2x"), 2.0);
    // The palette is set on the widget itself: the application's palette
    // reaches existing widgets only while the event loop runs.
    // So is it on the windows it owns (sheets, dialogs), which take no palette from it.
    QList<QWidget*> shown{widget};
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible())
            shown.append(child);
    QList<std::optional<QPalette>> originals;
    for (QWidget* w : shown)
        originals.append(w->testAttribute(Qt::WA_SetPalette) ? std::optional<QPalette>(w->palette()) : std::nullopt);
    VelCoreResources::setAppearance(Appearance::dark);
    for (QWidget* w : shown)
        w->setPalette(schemePalette());
    save(QStringLiteral("-dark"));
    VelCoreResources::setAppearance(std::nullopt);
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setPalette(originals[i].value_or(QPalette()));
    const FontDesign design = FontManager::shared().fontDesign();
    FontManager::shared().setFontDesign(FontDesign::Rounded);
    save(QStringLiteral("-rounded"));
    FontManager::shared().setFontDesign(design);
    QApplication::processEvents();
}

} // namespace ComponentTest
